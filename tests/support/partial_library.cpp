// A library with only the two set-up calls: what zelhost says about an incomplete build.
extern "C" __attribute__((visibility("default"))) void userlib_id(int* id) { *id = 1; }
extern "C" __attribute__((visibility("default"))) void set_callback(void**) {}
