#pragma once
// A property that a harness expects of the code under test. A broken one aborts, which libFuzzer
// reports as a crash with the input that broke it, like any fault the sanitizers catch.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)
