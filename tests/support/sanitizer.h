// Whether the tests and programs are built with AddressSanitizer: programs
// start several times slower, and its shadow memory takes terabytes of
// address space, so a run under a memory limit cannot start at all.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESTS_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTS_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef TESTS_ADDRESS_SANITIZED
#define TESTS_ADDRESS_SANITIZED 0
#endif
