/* The layout of a DOS program: an MZ executable without relocations in the
   small model. The code starts the file's image at offset 0 of its segment
   (CS), with a second and a third code segment after it where the code does
   not fit one (the objects segment_b.o and segment_c.o, from
   src/dos/split-code.sh). Data, heap and stack share the next segment
   (DS = ES = SS), 64 KB: the initialized data next in the file, then the
   heap, then a stack of kStack bytes. Offset 0 of each segment holds no
   object, so no pointer to one is null. The header asks DOS at least for
   what the start needs (the image, .bss and a small stack of kStartStack
   bytes) and at most for the whole data segment; the start (start.S) then
   takes the rest of the segment, or ends with "Out of memory". The link makes an ELF file, whose loaded
   sections objcopy writes out as the .EXE: linked straight to a flat file,
   ld resolves no COMDAT copy or unique symbol the ELF way. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5a4d)                               /* "MZ" */
    SHORT(__file_size % 512)                    /* bytes in the last page */
    SHORT((__file_size + 511) / 512)            /* pages of 512 bytes */
    SHORT(0)                                    /* relocations */
    SHORT(__header_size / 16)                   /* header paragraphs */
    SHORT(__start_paragraphs)                   /* memory past the image: at least */
    SHORT(__extra_paragraphs)                   /* at most */
    SHORT(__code_paragraphs)                    /* SS, from the image's start */
    SHORT(__start_stack_top)                    /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(_start)                               /* IP */
    SHORT(0)                                    /* CS, from the image's start */
    SHORT(0x1c)                                 /* where relocations would be */
    SHORT(0)                                    /* overlay */
    . = ALIGN(32);
  }
  __header_size = SIZEOF(.header);

  .text 0 : AT(__header_size)
  {
    . = 16;
    *(.text.start)
    *(EXCLUDE_FILE(*segment_b.o *segment_c.o) .text EXCLUDE_FILE(*segment_b.o *segment_c.o) .text.*)
    . = ALIGN(16);
  }
  __code_a_paragraphs = SIZEOF(.text) / 16;

  .textb 0 : AT(__header_size + SIZEOF(.text))
  {
    . = 16;
    *segment_b.o(.text .text.*)
    . = ALIGN(16);
  }
  __code_b_paragraphs = SIZEOF(.textb) / 16;

  .textc 0 : AT(__header_size + SIZEOF(.text) + SIZEOF(.textb))
  {
    . = 16;
    *segment_c.o(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text) + SIZEOF(.textb) + SIZEOF(.textc);
  __code_paragraphs = __code_size / 16;

  .data 0 : AT(__header_size + __code_size)
  {
    . = 16;
    *(.rodata .rodata.*)
    *(.data .data.*)
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    . = ALIGN(16);
  }
  __file_size = __header_size + __code_size + SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(16)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  __heap_start = ALIGN(16);
  kStartStack = 0x200;
  __start_stack_top = __heap_start + kStartStack;
  __start_paragraphs = (__start_stack_top - SIZEOF(.data) + 15) / 16;
  __data_paragraphs = 0x1000;
  __stack_top = 0xfffe;
  kStack = 0x2000;
  __heap_end = __stack_top + 2 - kStack;
  __extra_paragraphs = __data_paragraphs - SIZEOF(.data) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }

  ASSERT(__init_array_end == __init_array_start, "a global object has a constructor, which nothing runs")
  ASSERT(SIZEOF(.text) <= 0x10000, "the first code segment is larger than 64 KB")
  ASSERT(SIZEOF(.textb) <= 0x10000, "the second code segment is larger than 64 KB")
  ASSERT(SIZEOF(.textc) <= 0x10000, "the third code segment is larger than 64 KB")
  ASSERT(__heap_start + 0x4000 <= __heap_end, "data, a stack and a heap of 16 KB do not fit one 64 KB segment")
}
