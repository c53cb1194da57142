/* The DOS build compiles glibc's headers (for the C++ library's headers) as
   32-bit code without Debian's 32-bit development files, whose package
   cannot be installed beside the ARM cross compilers. Of those files only
   this one is missing; it lists the C library's functions that are stubs,
   and the DOS build links no C library. */
