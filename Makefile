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

.PHONY: all deps build run test video bench fuzz clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/data && ../dimsk

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

video: build
	cd $(BUILD)/data && ../dimsk-capture --fps $(VIDEO_FPS) --video ../dimsk.mp4

bench: build
	cd $(BUILD)/data && ../dimsk-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIMSK_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz
