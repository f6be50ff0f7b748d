// String helpers: free functions on zero-terminated 8-bit strings.
//
// Case-insensitive search, in-place replacement, case changes, length-prefixed
// conversions, fuzzy comparisons and the file-name wildcard matcher. Every string argument
// must be non-null; a null argument is asserted and the call then does nothing (or
// returns 0 / null).
#ifndef ZYLSTR_H
#define ZYLSTR_H

#include <cstdarg>
#include <cstddef>

// Searching and counting.
// The first occurrence of `part` in `text` ignoring letter case (a pointer into `text`),
// or null.
// ASCII case folding (other bytes stay as they are), the one used by every case-blind
// comparison of the library.
inline char ZylUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
inline char ZylLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

char* ZylStrStrI(const char* text, const char* part);
int ZylCountChar(const char* text, char c);

// In-place changes.
void ZylReplaceChar(char* text, char oldChar, char newChar);
// Replaces every occurrence of `oldText` by `newText`, scanning from the start and resuming
// after each inserted text. The caller provides the room for a longer result. An empty
// `oldText` does nothing.
void ZylReplaceString(char* text, const char* oldText, const char* newText);
// The length of `text` once ZylReplaceString has replaced every `oldText` by `newText`.
size_t ZylReplacedLength(const char* text, const char* oldText, const char* newText);
// ZylReplaceString in a buffer of `size` bytes: false, with `text` unchanged, when the result
// and its terminator would not fit. Replacing a text by itself changes nothing.
bool ZylReplaceStringBounded(char* text, size_t size, const char* oldText, const char* newText);
void ZylReplaceByte(unsigned char* buffer, unsigned char oldByte, unsigned char newByte, long count);
void ZylRemoveChar(char* text, char c);
void ZylCopyWithoutChar(char* dest, const char* src, char c);
void ZylUpperMatches(char* text, const char* part);
void ZylLowerMatches(char* text, const char* part);
void ZylCapitalizeWords(char* text);
void ZylSwapCase(char* text);

// Length-prefixed strings (one length byte, no terminator). The text must be shorter than
// 256 characters.
void ZylToLengthPrefixed(char* text);
void ZylFromLengthPrefixed(unsigned char* buffer);

// Comparisons.
// True when `a` and `b` have the same length and differ, ignoring case, in exactly one
// character; with `position` other than -1 that character must be at `position`.
int ZylDiffersByOne(const char* a, const char* b, long position);
// 100 when the first characters differ; otherwise the sum over all byte values of the
// difference in how often each occurs in `a` and in `b`.
long ZylStrHistogramDiff(const char* a, const char* b);
// A tolerant comparison of two titles (at most 255 characters each) that forgives
// articles, blanks, apostrophes, commas and hyphens.
int ZylCompareTitles(const char* a, const char* b);

// Wildcards: alternatives separated by ';'; '?', '*', the control character 26 (a '*' that
// stops at the next '.'), sets "[a-z]" with "[!...]" inversion, the backquote escape and
// '!' negation of the rest. Letter case is ignored.
enum { ZYL_WILD_STAR_TO_DOT = 26, ZYL_WILD_MAX_PATH = 260 };
int ZylWildcardMatch(const char* pattern, const char* name);
// As ZylWildcardMatch, with a '.' appended to a name that has none (so "*.*" matches
// "README"). Names longer than the system path length do not match.
int ZylFileWildcardMatch(const char* pattern, const char* name);

// Formatting into a fixed area.
// Formats into `text` (room for `size` bytes with the terminator) and returns the length;
// -1 (asserted) when the result would not fit or the format fails: `text` is then not to
// be used.
int ZylFormatInto(char* text, size_t size, const char* format, va_list ap);

#endif
