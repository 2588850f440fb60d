// The integer boolean the filter classes pass around, with its two values.
#pragma once

typedef int BOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The unsigned integers of the platform calls: 32 bits, and the natural unsigned int.
typedef unsigned int DWORD;
typedef unsigned int UINT;
