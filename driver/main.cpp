// Entry point of the demo: no arguments; reads "auto" and "shadow.xm" from the current directory.
#include "driver/startup.h"

int main() { return demo_main(machine_create_window()); }
