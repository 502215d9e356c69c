// What the thread sanitizer is told about the GL driver, built into the drawing tests (a test
// property cannot carry the options: discovery splits its list). Mesa's software rasteriser,
// loaded by EGL for the headless context, synchronises its worker threads in code the sanitizer
// does not see, so the driver's own locks look unordered to it; calls made from inside it are
// not checked, and its destroying of its fences' locks is left to it (its frames carry no
// symbols, so only the lock call can be named).
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "race:swrast_dri.so\n"
           "race:pthread_mutex_destroy\n";
}
