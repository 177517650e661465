// The basic types of the system's interfaces. Words keep the machine's own
// width: LONG and ULONG are 32 bits everywhere, pointers are what the machine
// has (32 bits on the target).
#ifndef PLATFORM_EXEC_TYPES_H
#define PLATFORM_EXEC_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef int8_t BYTE;
typedef uint8_t UBYTE;
typedef int16_t WORD;
typedef uint16_t UWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef void* APTR;
typedef char* STRPTR;
typedef const char* CONST_STRPTR;

// True when pointers are 32 bits wide, as on the target: only then do the
// records below have the target's exact sizes and offsets, which the
// static_asserts beside them prove.
#define PLATFORM_POINTERS_ARE_32_BITS (UINTPTR_MAX == 0xFFFFFFFFu)

#ifdef __cplusplus
#define PLATFORM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define PLATFORM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

#endif
