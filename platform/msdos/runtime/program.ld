/* The layout of an MS-DOS program file: a 32-byte MZ header, the code at
   offset 0 of its own 64 KB segment, then the data (read-only data, the
   constructor list, initialised data) at offset 0 of a second 64 KB segment
   whose tail holds the uninitialised data, the stack and the heap, in that
   order: what the heap does not use lies at the top, where it can go back
   to DOS before a child runs. Above the heap, at the segment's end, lie the
   usage and help screens' texts, which only a run that ends before it
   starts a child shows: loaded after the data, moved up by the start-up,
   and given back with the top of the heap. The header is written here from
   the section sizes, so the linked image is the .EXE. No relocations: the
   start-up code takes the data segment from SS, which DOS sets from the
   header. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

/* The deepest run measured (the scheduler's) uses 1.8 KB; the rest is for
   the BIOS and the interrupts that come while the program runs. */
stack_size = 0xC00;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(file_size % 512)                          /* bytes in the last page */
    SHORT((file_size + 511) / 512)                  /* pages */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(min_paragraphs)                           /* beyond the image */
    SHORT(min_paragraphs)                           /* no more than that */
    SHORT(data_paragraph)                           /* SS */
    SHORT(stack_top)                                /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS */
    SHORT(0x1C)                                     /* relocation table */
    SHORT(0)                                        /* overlay */
    LONG(0) LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  text_size = SIZEOF(.text);
  data_paragraph = text_size / 16;

  /* The texts of screens/usage_screens.cpp (its own strings and tables;
     the library's strings it holds stay with the data). Before the data's
     rule, which would take them first. */
  .before_child ((0x10000 - SIZEOF(.before_child)) & ~15) : AT(32 + text_size + data_size)
  {
    *:usage_screens.cpp.obj(.rodata.str1.1 .rodata._ZN7screens*)
  }

  .data 0 : AT(32 + text_size)
  {
    /* Nothing lives at offset 0: a null pointer points at no object. */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
    *(.data .data.*)
  }
  data_size = SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    bss_end = .;
  }
  stack_top = bss_end + stack_size;
  heap_start = stack_top;

  before_child_load = data_size;
  before_child_start = ADDR(.before_child);
  before_child_size = SIZEOF(.before_child);
  heap_end = before_child_start;

  file_size = 32 + text_size + data_size + before_child_size;
  image_paragraphs = (text_size + data_size + before_child_size + 15) / 16;
  min_paragraphs = data_paragraph + 0x1000 - image_paragraphs;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}
ASSERT(text_size <= 0x10000, "the code does not fit its 64 KB segment")
ASSERT(heap_start <= heap_end - 0x4000, "the data leave less than 16 KB for the heap")
ASSERT(before_child_load + before_child_size <= before_child_start, "the texts shown before a child overlap their load")
