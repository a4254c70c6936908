// The browser build has no libopenmpt: this gives the kit the few calls it makes, with no module
// ever made, so every load fails with the reason below and nothing is read or mixed.
#pragma once

#include <cstddef>
#include <cstdint>

struct openmpt_module;
using openmpt_log_func = void (*)(const char*, void*);
using openmpt_error_func = int (*)(int, void*);

inline void openmpt_log_func_silent(const char*, void*) {}
inline int openmpt_error_func_ignore(int, void*) {
    return 0;
}
inline int openmpt_error_func_store(int, void*) {
    return 0;
}
inline const char* openmpt_error_string(int) {
    return "this build has no module player";
}
inline openmpt_module* openmpt_module_create_from_memory2(const void*, size_t, openmpt_log_func,
                                                          void*, openmpt_error_func, void*,
                                                          int* error, const char** message,
                                                          const void*) {
    if (error) *error = 1;
    if (message) *message = nullptr;
    return nullptr;
}
inline void openmpt_module_destroy(openmpt_module*) {}
inline size_t openmpt_module_read_interleaved_stereo(openmpt_module*, int32_t, size_t, int16_t*) {
    return 0;
}
inline void openmpt_free_string(const char*) {}
inline const char* openmpt_module_get_metadata(openmpt_module*, const char*) {
    return nullptr;
}
inline int openmpt_module_set_repeat_count(openmpt_module*, int32_t) {
    return 0;
}
inline int openmpt_module_ctl_set_integer(openmpt_module*, const char*, int64_t) {
    return 0;
}
