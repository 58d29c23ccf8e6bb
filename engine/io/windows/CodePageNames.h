// SPDX-License-Identifier: MIT
// The code pages a library can be written in, with every name by which the
// cross-platform build takes each (ICU 72's names of its converter for it,
// those that open that converter), and the number Windows knows it by: so
// that --codepage takes on Windows the names it takes elsewhere.
#pragma once

// Constant data that ties three ways of naming a code page together, one row for each. A name is
// looked for in a row's list of names, and the row then yields the library's own name and the
// system's number. No name stands in two rows, so the order of the rows decides nothing for a
// match of whole names. The strings are literals, which live as long as the program and are freed
// by no one.
struct TCodePageNames {
    // The row's list holds this name too, but for iso-8859 and koi8 in capitals: iso-8859-1 is
    // found there as ISO-8859-1 only if case is ignored.
    const char *Name; // as LibraryCodePages has it
    // For a windows row this is the number in its name; for an iso-8859 row it is 28590 plus the
    // part, so part 15 gives 28605. The koi8 numbers follow no such rule.
    unsigned Number;
    // To be compared as whole words, not searched as text: 912 also stands inside cp912 and
    // ibm-912_P100-1995, and latin1 would match the start of a longer name.
    const char *Names; // separated by blanks
};

// The compiler joins neighbouring literals with nothing between them, so a list that goes on in
// the next line needs a blank before its closing quote: without it x-ms-cp932 and cp932 would
// become one name, x-ms-cp932cp932, and both would be lost. The array takes its size from its
// rows.
inline constexpr TCodePageNames CodePageNames[] = {
    {"windows-874", 874, "windows-874-2000 TIS-620 windows-874 MS874 x-windows-874"},
    {"windows-932", 932,
     "ibm-943_P15A-2003 Shift_JIS MS_Kanji csShiftJIS windows-31j csWindows31J x-sjis x-ms-cp932 "
     "cp932 windows-932 cp943c IBM-943C ms932 pck sjis ibm-943_VSUB_VPUA x-MS932_0213 "
     "x-JISAutoDetect"},
    {"windows-936", 936, "windows-936-2000 GBK CP936 MS936 windows-936"},
    {"windows-949", 949,
     "windows-949-2000 windows-949 KS_C_5601-1987 KS_C_5601-1989 KSC_5601 csKSC56011987 korean "
     "iso-ir-149 ms949 x-KSC5601"},
    {"windows-950", 950, "windows-950-2000 Big5 csBig5 windows-950 x-windows-950 x-big5 ms950"},
    {"windows-1250", 1250, "ibm-5346_P100-1998 ibm-5346 windows-1250 cp1250"},
    {"windows-1251", 1251, "ibm-5347_P100-1998 ibm-5347 windows-1251 cp1251 ANSI1251"},
    {"windows-1252", 1252, "ibm-5348_P100-1997 ibm-5348 windows-1252 cp1252"},
    {"windows-1253", 1253, "ibm-5349_P100-1998 ibm-5349 windows-1253 cp1253"},
    {"windows-1254", 1254, "ibm-5350_P100-1998 ibm-5350 windows-1254 cp1254"},
    {"windows-1255", 1255, "ibm-9447_P100-2002 ibm-9447 windows-1255 cp1255"},
    {"windows-1256", 1256, "ibm-9448_X100-2005 ibm-9448 windows-1256 cp1256 x-windows-1256S"},
    {"windows-1257", 1257, "ibm-9449_P100-2002 ibm-9449 windows-1257 cp1257"},
    {"windows-1258", 1258, "ibm-5354_P100-1998 ibm-5354 windows-1258 cp1258"},
    {"iso-8859-1", 28591,
     "ISO-8859-1 ibm-819 IBM819 cp819 latin1 8859_1 csISOLatin1 iso-ir-100 ISO_8859-1:1987 l1 819"},
    {"iso-8859-2", 28592,
     "ibm-912_P100-1995 ibm-912 ISO-8859-2 ISO_8859-2:1987 latin2 csISOLatin2 iso-ir-101 l2 8859_2 "
     "cp912 912 windows-28592"},
    {"iso-8859-3", 28593,
     "ibm-913_P100-2000 ibm-913 ISO-8859-3 ISO_8859-3:1988 latin3 csISOLatin3 iso-ir-109 l3 8859_3 "
     "cp913 913 windows-28593"},
    {"iso-8859-4", 28594,
     "ibm-914_P100-1995 ibm-914 ISO-8859-4 latin4 csISOLatin4 iso-ir-110 ISO_8859-4:1988 l4 8859_4 "
     "cp914 914 windows-28594"},
    {"iso-8859-5", 28595,
     "ibm-915_P100-1995 ibm-915 ISO-8859-5 cyrillic csISOLatinCyrillic iso-ir-144 ISO_8859-5:1988 "
     "8859_5 cp915 915 windows-28595"},
    {"iso-8859-6", 28596,
     "ibm-1089_P100-1995 ibm-1089 ISO-8859-6 arabic csISOLatinArabic iso-ir-127 ISO_8859-6:1987 "
     "ECMA-114 ASMO-708 8859_6 cp1089 1089 windows-28596 ISO-8859-6-I ISO-8859-6-E x-ISO-8859-6S"},
    {"iso-8859-7", 28597,
     "ibm-9005_X110-2007 ibm-9005 ISO-8859-7 8859_7 greek greek8 ELOT_928 ECMA-118 csISOLatinGreek "
     "iso-ir-126 ISO_8859-7:1987 windows-28597 sun_eu_greek"},
    {"iso-8859-8", 28598,
     "ibm-5012_P100-1999 ibm-5012 ISO-8859-8 hebrew csISOLatinHebrew iso-ir-138 ISO_8859-8:1988 "
     "ISO-8859-8-I ISO-8859-8-E 8859_8 windows-28598 hebrew8"},
    {"iso-8859-9", 28599,
     "ibm-920_P100-1995 ibm-920 ISO-8859-9 latin5 csISOLatin5 iso-ir-148 ISO_8859-9:1989 l5 8859_9 "
     "cp920 920 windows-28599 ECMA-128 turkish8 turkish"},
    {"iso-8859-10", 28600,
     "iso-8859_10-1998 ISO-8859-10 iso-ir-157 l6 ISO_8859-10:1992 csISOLatin6 latin6"},
    {"iso-8859-11", 28601, "iso-8859_11-2001 ISO-8859-11 thai8 x-iso-8859-11"},
    {"iso-8859-13", 28603,
     "ibm-921_P100-1995 ibm-921 ISO-8859-13 8859_13 windows-28603 cp921 921 x-IBM921"},
    {"iso-8859-14", 28604,
     "iso-8859_14-1998 ISO-8859-14 iso-ir-199 ISO_8859-14:1998 latin8 iso-celtic l8"},
    {"iso-8859-15", 28605,
     "ibm-923_P100-1998 ibm-923 ISO-8859-15 Latin-9 l9 8859_15 latin0 csisolatin0 csisolatin9 "
     "iso8859_15_fdis cp923 923 windows-28605"},
    {"koi8-r", 20866, "ibm-878_P100-1996 ibm-878 KOI8-R koi8 csKOI8R windows-20866 cp878"},
    {"koi8-u", 21866, "ibm-1168_P100-2002 ibm-1168 KOI8-U windows-21866"},
};
