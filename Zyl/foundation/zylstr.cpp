/*
 * Works on zero-terminated strings, mostly in place and with ASCII letter case: searching,
 * replacing, case changes, length-prefixed conversion, fuzzy comparison and wildcards. Nothing is
 * kept between calls. ZylReplacedLength gives the size that ZylReplaceString needs to grow a text
 * and that ZylReplaceStringBounded checks beforehand. ZylCompareTitles builds on ZylUpperMatches,
 * which in turn rests on ZylStrStrI. ZylWildcardMatch splits a pattern at its ';' and runs a
 * WildMatcher on each part until one matches; ZylFileWildcardMatch prepares a file name for it.
 */
#include "zylstr.h"
#include "zylcore.h"

#include <cstdio>
#include <cstring>

namespace {

inline bool EqualNoCase(char a, char b) { return ZylUpperAscii(a) == ZylUpperAscii(b); }

} // namespace

// Returns the first place where part occurs in any letter case, or null. An empty part is found at
// the start of the text.
char* ZylStrStrI(const char* text, const char* part)
{
    if (!ZYL_CHECK(text != nullptr && part != nullptr))
        return nullptr;
    if (!*part)
        return const_cast<char*>(text);
    const char first = ZylUpperAscii(*part);
    for (const char* t = text; *t; ++t) {
        if (ZylUpperAscii(*t) != first)
            continue;
        const char* a = t + 1;
        const char* b = part + 1;
        while (*b && *a && ZylUpperAscii(*a) == ZylUpperAscii(*b)) {
            ++a;
            ++b;
        }
        // The part is tested before the text, because a match at the very end of the text leaves
        // both pointers on a zero.
        if (!*b)
            return const_cast<char*>(t);
        if (!*a)
            return nullptr;     // the rest of the text is shorter than the part
    }
    return nullptr;
}

int ZylCountChar(const char* text, char c)
{
    if (!ZYL_CHECK(text != nullptr))
        return 0;
    int n = 0;
    for (; *text; ++text) {
        if (*text == c)
            ++n;
    }
    return n;
}

void ZylReplaceChar(char* text, char oldChar, char newChar)
{
    if (!ZYL_CHECK(text != nullptr) || !ZYL_CHECK(oldChar != 0))
        return;
    for (; *text; ++text) {
        if (*text == oldChar) {
            *text = newChar;
            // The text now ends here, so what follows is no longer part of it and stays untouched:
            // replacing ',' by zero in "a,b,c" leaves "a".
            if (!newChar)
                return;
        }
    }
}

// Copies the text at r to w with newText in place of every oldText, and ends it. The
// writer may share the reader's memory as long as it never overtakes it.
static void CopyReplacing(char* w, const char* r, const char* oldText, size_t lenOld, const char* newText,
                          size_t lenNew)
{
    while (*r) {
        if (*r == *oldText && std::strncmp(r, oldText, lenOld) == 0) {
            // The new text may cover the match at r, which has already been compared, but must end
            // no later than r + lenOld.
            std::memcpy(w, newText, lenNew);
            w += lenNew;
            r += lenOld;
        } else {
            *w++ = *r++;
        }
    }
    *w = 0;
}

// Replaces from left to right without searching the inserted text again: "aa" to "a" turns "aaaa"
// into "aa". The buffer must have room for ZylReplacedLength characters and the terminator;
// nothing here checks that.
void ZylReplaceString(char* text, const char* oldText, const char* newText)
{
    if (!ZYL_CHECK(text != nullptr && oldText != nullptr && newText != nullptr))
        return;
    if (!ZYL_CHECK(std::strcmp(oldText, newText) != 0))
        return;
    const size_t lenOld = std::strlen(oldText);
    const size_t lenNew = std::strlen(newText);
    if (lenOld == 0)
        return;
    if (lenNew <= lenOld) {
        // One pass: the result never outruns the text being read.
        CopyReplacing(text, text, oldText, lenOld, newText, lenNew);
        return;
    }
    // Growing: move the text to the end of the room the result needs, then build the
    // result from the front in one pass. Before the last occurrence the writer stays at
    // least one growth step behind the reader, so it never overwrites text still to be read.
    const size_t len = std::strlen(text);
    const size_t grow = ZylReplacedLength(text, oldText, newText) - len;
    if (grow == 0)
        return;
    // With "-" to "--" in "a-b-c", grow is 2. The reader starts 2 ahead of the writer, is 1 ahead
    // after the first replacement and level after the second, and the "c" is copied onto itself.
    std::memmove(text + grow, text, len + 1);
    CopyReplacing(text, text + grow, oldText, lenOld, newText, lenNew);
}

size_t ZylReplacedLength(const char* text, const char* oldText, const char* newText)
{
    if (!ZYL_CHECK(text != nullptr && oldText != nullptr && newText != nullptr))
        return 0;
    const size_t len = std::strlen(text);
    const size_t lenOld = std::strlen(oldText);
    if (lenOld == 0)
        return len;
    size_t count = 0;
    // Stepping by lenOld counts matches that do not overlap, exactly those CopyReplacing replaces.
    // The two scans must agree, or the growing copy would get the wrong distance.
    for (const char* p = text; (p = std::strstr(p, oldText)) != nullptr; p += lenOld)
        ++count;
    // The subtraction comes first and cannot go below zero, since the matches lie side by side
    // within the text.
    return len - count * lenOld + count * std::strlen(newText);
}

// Returns false and leaves the text unchanged when the result and its terminator do not fit in
// size bytes.
bool ZylReplaceStringBounded(char* text, size_t size, const char* oldText, const char* newText)
{
    if (!ZYL_CHECK(text != nullptr && oldText != nullptr && newText != nullptr))
        return false;
    // In both cases the text stays as it is, so the answer depends just on its present length.
    // ZylReplaceString treats equal strings as a failed check, hence the test here.
    if (*oldText == 0 || std::strcmp(oldText, newText) == 0)
        return std::strlen(text) < size;
    if (ZylReplacedLength(text, oldText, newText) >= size)
        return false;
    ZylReplaceString(text, oldText, newText);
    return true;
}

void ZylReplaceByte(unsigned char* buffer, unsigned char oldByte, unsigned char newByte, long count)
{
    // A count of zero or less leaves before the pointer is checked, so an empty buffer may be
    // null.
    if (!ZYL_CHECK(oldByte != newByte) || count <= 0 || !ZYL_CHECK(buffer != nullptr))
        return;
    for (long i = 0; i < count; ++i) {
        if (buffer[i] == oldByte)
            buffer[i] = newByte;
    }
}

void ZylRemoveChar(char* text, char c)
{
    if (!ZYL_CHECK(text != nullptr) || !ZYL_CHECK(c != 0))
        return;
    // The writer never passes the reader, so the text can be closed up in place.
    char* w = text;
    for (const char* r = text; *r; ++r) {
        if (*r != c)
            *w++ = *r;
    }
    *w = 0;
}

// The destination needs room for the whole source and its terminator, in case c does not occur.
void ZylCopyWithoutChar(char* dest, const char* src, char c)
{
    if (!ZYL_CHECK(dest != nullptr && src != nullptr) || !ZYL_CHECK(dest != src))
        return;
    for (; *src; ++src) {
        if (*src != c)
            *dest++ = *src;
    }
    *dest = 0;
}

static void ChangeMatches(char* text, const char* part, bool upper)
{
    if (!ZYL_CHECK(text != nullptr && part != nullptr))
        return;
    const size_t len = std::strlen(part);
    if (len == 0)
        return;
    char* p = text;
    while ((p = ZylStrStrI(p, part)) != nullptr) {
        for (size_t i = 0; i < len; ++i)
            p[i] = upper ? ZylUpperAscii(p[i]) : ZylLowerAscii(p[i]);
        // Matches do not overlap: a blank that ends one match cannot also begin the next.
        p += len;
    }
}

void ZylUpperMatches(char* text, const char* part) { ChangeMatches(text, part, true); }

void ZylLowerMatches(char* text, const char* part) { ChangeMatches(text, part, false); }

void ZylCapitalizeWords(char* text)
{
    if (!ZYL_CHECK(text != nullptr))
        return;
    for (char* p = text; *p; ++p)
        *p = ZylLowerAscii(*p);
    for (char* p = text; *p; ++p) {
        // Only a blank starts a new word, so "mc-DONALD" becomes "Mc-donald". Testing for the
        // start first keeps p[-1] inside the buffer.
        if (p == text || p[-1] == ' ')
            *p = ZylUpperAscii(*p);
    }
}

void ZylSwapCase(char* text)
{
    if (!ZYL_CHECK(text != nullptr))
        return;
    for (char* p = text; *p; ++p)
        *p = (*p >= 'a' && *p <= 'z') ? ZylUpperAscii(*p) : ZylLowerAscii(*p);
}

// Turns "abc" into the byte 3 followed by the three letters. The result fills the same len + 1
// bytes but has no terminator, so the string functions must not be used on it until
// ZylFromLengthPrefixed has run.
void ZylToLengthPrefixed(char* text)
{
    if (!ZYL_CHECK(text != nullptr))
        return;
    size_t len = std::strlen(text);
    // The length has to fit in one byte; a longer text is left unchanged.
    if (!ZYL_CHECK(len < 256))
        return;
    std::memmove(text + 1, text, len);
    text[0] = (char)(unsigned char)len;
}

void ZylFromLengthPrefixed(unsigned char* buffer)
{
    if (!ZYL_CHECK(buffer != nullptr))
        return;
    // The length is read before the move overwrites it. The terminator then takes the place of the
    // last character, so the buffer need not grow.
    size_t len = buffer[0];
    std::memmove(buffer, buffer + 1, len);
    buffer[len] = 0;
}

// Tells whether two texts of equal length differ in exactly one character, letter case aside. A
// position of -1 accepts it anywhere: "cat" and "Cot" give 1 for -1 or 1, and 0 for position 0.
int ZylDiffersByOne(const char* a, const char* b, long position)
{
    if (!ZYL_CHECK(a != nullptr && b != nullptr))
        return 0;
    size_t len = std::strlen(a);
    if (len != std::strlen(b))
        return 0;
    long differences = 0;
    long last = -1;
    for (size_t i = 0; i < len; ++i) {
        if (!EqualNoCase(a[i], b[i])) {
            ++differences;
            last = (long)i;
        }
    }
    if (differences != 1)
        return 0;
    return position == -1 || last == position;
}

// Adds up how far the counts of each character differ, whatever their order: "stop" and "spot"
// give 0, "cat" and "cart" 1, "cat" and "cut" 2. Letter case counts. A different first character
// gives a flat 100, which long texts can also exceed by their sum.
long ZylStrHistogramDiff(const char* a, const char* b)
{
    if (!ZYL_CHECK(a != nullptr && b != nullptr))
        return 0;
    if (*a != *b)
        return 100;
    long counts[256];
    std::memset(counts, 0, sizeof(counts));
    // Read as unsigned, since a negative char would index in front of the table.
    for (const unsigned char* p = (const unsigned char*)a; *p; ++p)
        ++counts[*p];
    for (const unsigned char* p = (const unsigned char*)b; *p; ++p)
        --counts[*p];
    long sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += counts[i] < 0 ? -counts[i] : counts[i];
    return sum;
}

// Returns 1 when two titles agree apart from letter case, articles, blanks and a few punctuation
// marks. The roles differ: articles are made optional in the first title, while the second loses
// at most one " THE " written in capitals.
int ZylCompareTitles(const char* a, const char* b)
{
    enum { MAX_TITLE = 255, PAD = 5 };
    if (!ZYL_CHECK(a != nullptr && b != nullptr))
        return 0;
    size_t lenA = std::strlen(a), lenB = std::strlen(b);
    if (!ZYL_CHECK(lenA <= MAX_TITLE && lenB <= MAX_TITLE))
        return 0;
    char ca[MAX_TITLE + PAD + 8];
    char cb[MAX_TITLE + PAD + 8];
    // The leading blank lets an article at the very start be found by the searches for " the ", "
    // an " and " a ".
    ca[0] = ' ';
    std::memcpy(ca + 1, a, lenA + 1);
    cb[0] = ' ';
    std::memcpy(cb + 1, b, lenB + 1);

    // Articles in the first title are marked by their capitals.
    for (char* p = ca; *p; ++p)
        *p = ZylLowerAscii(*p);
    ZylUpperMatches(ca, " the ");
    ZylUpperMatches(ca, " an ");
    ZylUpperMatches(ca, " a ");
    if (char* the = std::strstr(cb, " THE "))
        std::memmove(the, the + 5, std::strlen(the + 5) + 1);

    // This must follow the marking of the articles, which needs the blanks around them. Afterwards
    // "Rock-n-Roll" and "rock 'n roll" are the same letters.
    const char* const drop = " ',-";
    for (const char* d = drop; *d; ++d) {
        ZylRemoveChar(ca, *d);
        ZylRemoveChar(cb, *d);
    }
    // These are now the only blanks, and those of the first title match just those of the second.
    // So both must end together, and "Star" does not match "Stars".
    std::strcat(ca, "     ");
    std::strcat(cb, "     ");

    // Walk the first title against the second. At an article of the first, the second may
    // or may not have it: when their letters agree, the position after the article is kept
    // as a second candidate that advances beside the first.
    const char* pa = ca;
    const char* pc = nullptr;
    const char* pb = cb;
    while (*pa) {
        // Everything else in the first title is lower case, so a capital T or A can only begin a
        // marked article. For the same reason a capital N after the A means "AN", not "A" before a
        // word with n.
        if (*pa == 'T' || *pa == 'A') {
            int len = (*pa == 'T') ? 3 : (pa[1] == 'N' ? 2 : 1);
            if (!EqualNoCase(*pa, *pb)) {
                pa += len;
                continue;
            }
            // For "The Thing" against "Thing", pa starts at THE and pc at "thing". Both agree on
            // "t" and "h"; at "i" pa stands on E and fails, so the walk goes on from pc and
            // succeeds.
            if (!pc)
                pc = pa + len;
        }
        bool onA = *pb && EqualNoCase(*pb, *pa);
        bool onC = pc && *pc && *pb && EqualNoCase(*pb, *pc);
        if (!onA && !onC)
            return 0;
        if (onA) {
            ++pa;
            // A candidate that misses one letter is dropped for good.
            pc = onC ? pc + 1 : nullptr;
        } else {
            pa = pc + 1;
            pc = nullptr;
        }
        ++pb;
    }
    return 1;
}

// Wildcards.

namespace {

// Matches one alternative of a pattern against the whole name. The pattern text goes on behind
// altEnd, so each look ahead is checked against altEnd and not against a zero.
struct WildMatcher {
    const char* altStart;
    const char* altEnd;
    const char* name;
    size_t nameLen;
    unsigned char* memo;      // (pattern position, name position): 0 unknown, 1 no, 2 yes
    int depth;

    enum { MAX_DEPTH = 1000 };

    bool Memo(const char* p, const char* n)
    {
        // Without a table the answer is found the same way, but the same pair of positions may be
        // tried many times over.
        if (!memo)
            return Match(p, n);
        // One row for each pattern position and one column for each name position, the end of the
        // name included. For a name of 3 characters, pattern position 2 and name position 1 give
        // cell 2 * 4 + 1 = 9.
        size_t at = (size_t)(p - altStart) * (nameLen + 1) + (size_t)(n - name);
        if (memo[at])
            return memo[at] == 2;
        bool r = Match(p, n);
        memo[at] = r ? 2 : 1;
        return r;
    }

    // One character of a set "[...]" starting after the '['; `next` is set past the ']'.
    bool InSet(const char* p, char c, const char** next, bool* ok)
    {
        bool invert = false;
        if (p < altEnd && *p == '!') {
            invert = true;
            ++p;
        }
        bool found = false;
        while (p < altEnd && *p != ']') {
            // A '`' takes the next character as it is, so "[`]]" is a set holding ']'.
            char lo = *p;
            if (lo == '`' && p + 1 < altEnd) {
                lo = p[1];
                p += 2;
            } else {
                ++p;
            }
            char hi = lo;
            // A '-' just before the ']' is an ordinary member: "[a-]" holds 'a' and '-'.
            if (p + 1 < altEnd && *p == '-' && p[1] != ']') {
                hi = p[1];
                if (hi == '`' && p + 2 < altEnd) {
                    hi = p[2];
                    p += 3;
                } else {
                    p += 2;
                }
            }
            char u = ZylUpperAscii(c), l = ZylLowerAscii(c);
            if ((c >= lo && c <= hi) || (u >= ZylUpperAscii(lo) && u <= ZylUpperAscii(hi)) ||
                (l >= ZylLowerAscii(lo) && l <= ZylLowerAscii(hi)))
                found = true;
        }
        if (p >= altEnd) {
            *ok = false;        // unterminated set
            return false;
        }
        *ok = true;
        *next = p + 1;
        return found != invert;
    }

    bool Match(const char* p, const char* n)
    {
        // Each star and each '!' nests one level deeper. The limit bounds the use of the stack,
        // and going past it counts as no match.
        if (++depth > MAX_DEPTH) {
            --depth;
            return false;
        }
        bool result = MatchBody(p, n);
        --depth;
        return result;
    }

    bool MatchBody(const char* p, const char* n)
    {
        for (;;) {
            // The pattern must use up the whole name: "ab" does not match "abc".
            if (p >= altEnd)
                return *n == 0;
            char c = *p;
            if (c == '?') {
                if (!*n)
                    return false;
                ++p;
                ++n;
            } else if (c == '*' || c == (char)ZYL_WILD_STAR_TO_DOT) {
                ++p;
                const char* end;
                if (c == '*') {
                    end = name + nameLen;
                } else {
                    // This star stops in front of the next dot: on "a.b.c" it covers "a" or
                    // nothing. With no dot left it reaches to the end like '*'.
                    const char* dot = std::strchr(n, '.');
                    end = dot ? dot : name + nameLen;
                }
                // Tries the longest stretch first and works back to the empty one, so k == n is
                // tested after the attempt. "*b" on "abcb" fails with k at 4 and succeeds at 3.
                // The recursion settles the rest of the pattern, so the loop outside never
                // resumes.
                for (const char* k = end;; --k) {
                    if (Memo(p, k))
                        return true;
                    if (k == n)
                        return false;
                }
            } else if (c == '[') {
                if (!*n)
                    return false;
                const char* next = nullptr;
                bool ok = false;
                bool in = InSet(p + 1, *n, &next, &ok);
                if (!ok || !in)
                    return false;
                p = next;
                ++n;
            } else if (c == '`') {
                // At the end of the alternative the '`' has nothing to quote and stands for
                // itself.
                char lit = c;
                if (p + 1 < altEnd) {
                    lit = p[1];
                    p += 2;
                } else {
                    ++p;
                }
                if (!*n || !EqualNoCase(lit, *n))
                    return false;
                ++n;
            } else if (c == '!') {
                // Negates the whole rest of the alternative, not one character: "a!b" matches "ac"
                // but not "ab", and "!*.txt" matches the names that "*.txt" does not.
                return !Match(p + 1, n);
            } else {
                if (!*n || !EqualNoCase(c, *n))
                    return false;
                ++p;
                ++n;
            }
        }
    }
};

} // namespace

int ZylWildcardMatch(const char* pattern, const char* name)
{
    if (!ZYL_CHECK(pattern != nullptr && name != nullptr))
        return 0;
    const size_t nameLen = std::strlen(name);
    const char* alt = pattern;
    for (;;) {
        // The alternative runs to the next ';' that is not taken literally.
        const char* end = alt;
        while (*end && *end != ';') {
            // Steps over a quoted character so that "`;" does not split, but never over the
            // terminator. Sets get no such care: a ';' in brackets splits too unless quoted.
            if (*end == '`' && end[1])
                ++end;
            ++end;
        }
        // Each alternative gets its own matcher and a cleared table, since the cells are counted
        // from altStart.
        WildMatcher m{alt, end, name, nameLen, nullptr, 0};
        unsigned char local[2048];
        unsigned char* heap = nullptr;
        bool needsMemo = false;
        // Without a star no position is tried twice, so the table is left out. A quoted star
        // counts as well, which costs just the table.
        for (const char* q = alt; q < end; ++q) {
            if (*q == '*' || *q == (char)ZYL_WILD_STAR_TO_DOT)
                needsMemo = true;
        }
        if (needsMemo) {
            // "*.txt" against a name of 20 characters takes 6 * 21 = 126 cells, well within the
            // local array. Past 4194304 cells, or when the allocation gives null, the match runs
            // without a table.
            size_t cells = (size_t)(end - alt + 1) * (nameLen + 1);
            if (cells <= sizeof(local)) {
                std::memset(local, 0, cells);
                m.memo = local;
            } else if (cells <= (1u << 22)) {
                heap = ZYL_NEW unsigned char[cells];
                if (heap) {
                    std::memset(heap, 0, cells);
                    m.memo = heap;
                }
            }
        }
        bool matched = m.Match(alt, name);
        delete[] heap;
        if (matched)
            return 1;
        if (!*end)
            return 0;
        alt = end + 1;
    }
}

// Gives a name without a dot one at its end, so "*.*" also matches "README" and "*." finds names
// without an extension. A name too long for the work area matches nothing.
int ZylFileWildcardMatch(const char* pattern, const char* name)
{
    if (!ZYL_CHECK(pattern != nullptr && name != nullptr))
        return 0;
    char work[ZYL_WILD_MAX_PATH];
    const size_t len = std::strlen(name);
    const bool hasDot = std::strchr(name, '.') != nullptr;
    // The name, the dot it may get and the terminator must fit the work area.
    if (len + (hasDot ? 1 : 2) > sizeof(work))
        return 0;
    std::memcpy(work, name, len + 1);
    if (!hasDot) {
        work[len] = '.';
        work[len + 1] = 0;
    }
    return ZylWildcardMatch(pattern, work);
}

// Returns the length written, or -1 when the text did not fit. A result of 8 characters with a
// size of 8 is already too long: vsnprintf leaves 7 and a terminator in the buffer. The argument
// list is used up, and ending it is left to the caller.
int ZylFormatInto(char* text, size_t size, const char* format, va_list ap)
{
    if (!ZYL_CHECK(text != nullptr && size != 0 && format != nullptr))
        return -1;
    int n = std::vsnprintf(text, size, format, ap);
    if (!ZYL_CHECK(n >= 0 && (size_t)n < size))
        return -1;
    return n;
}
