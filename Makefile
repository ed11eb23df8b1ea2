# The two commands a newcomer needs are `make run` and `make test`; everything is built by CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
VIDEO_FPS ?= 60

ifeq ($(SANITIZE),1)
  BUILD := build-asan
  CMAKE_FLAGS += -DDIMSK_SANITIZE=ON
endif
ifeq ($(WERROR),1)
  CMAKE_FLAGS += -DDIMSK_WERROR=ON
endif

# What `make run` and `make video` need, and nothing else (the tests and benchmarks take longer
# to build than the demo). The compiler's output is kept in a log and shown only when a step
# fails; VERBOSE=1 shows it as it comes.
PLAY_TARGETS := dimsk dimsk-capture assets
ifeq ($(VERBOSE),1)
  QUIETLY :=
else
  QUIETLY := >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
endif

.PHONY: all deps configure play-targets build run test video bench fuzz clean web web-serve web-test

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

play-targets: configure
	@echo "building the demo, the capture tool and the assets (VERBOSE=1 shows the compiler)"
	@cmake --build $(BUILD) -j $(JOBS) --target $(PLAY_TARGETS) $(QUIETLY)

# ARGS passes options to the demo: make run ARGS="--scene 6 --mute"
run: play-targets
	cd $(BUILD)/data && ../dimsk $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

video: play-targets
	cd $(BUILD)/data && ../dimsk-capture --fps $(VIDEO_FPS) --video ../dimsk.mp4

bench: build
	cd $(BUILD)/data && ../dimsk-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIMSK_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# The demo for the browser (see web/CMakeLists.txt): build/web holds the page, the program, the
# data and the licences of the libraries built into it (libxmp, libjpeg-turbo, and Emscripten's
# C and C++ libraries). WEB_PORT=0 serves on a free port.
WEB_OUT := $(abspath $(BUILD))/web
WEB_LIBS := $(abspath $(BUILD))/web-libs
WEB_PORT ?= 8080
export NODE_PATH ?= /usr/share/nodejs

web: play-targets
	bash scripts/web-libs.sh $(WEB_LIBS)
	emcmake cmake -S web -B $(BUILD)/web-build -DDIMSK_WEB_LIBS=$(WEB_LIBS)/prefix \
	  -DDIMSK_WEB_OUT=$(WEB_OUT) $(if $(filter 1,$(WERROR)),-DDIMSK_WERROR=ON) >/dev/null
	cmake --build $(BUILD)/web-build -j $(JOBS)
	cp web/page/* $(BUILD)/data/auto $(BUILD)/data/shadow.xm $(WEB_OUT)/
	rm -rf $(WEB_OUT)/licences && cp -r $(WEB_LIBS)/licences $(WEB_OUT)/licences
	cp /usr/share/doc/emscripten/copyright $(WEB_OUT)/licences/emscripten-system-libraries.copyright

web-serve: web
	node web/serve.mjs $(WEB_OUT) $(WEB_PORT)

web-test: web
	bash scripts/web-test.sh $(abspath $(BUILD))

clean:
	rm -rf build build-asan build-fuzz
