// String helpers and CxString.
#include "zyltest.h"
#include "failalloc.h"
#include "zylstr.h"
#include "cxstring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zyltest::AssertWatch;
using zyltest::CapturedLog;
using testalloc::FailAllocs;

namespace {

// Counts the failed assertions reported while it lives (the recording handler sees them
// as ERR_ASSERT when the captured log's options have MessageBoxOn).
std::string Str(const CxString& s)
{
    // A string without a buffer converts to a null pointer, which std::string cannot be built
    // from. Turning it into "<null>" also lets the tests tell "no buffer" apart from a buffer that
    // holds the empty text.
    const char* p = s;
    return p ? std::string(p) : std::string("<null>");
}

} // namespace

// ---------------------------------------------------------------- string helpers

TEST(StringHelpers, StrStrIFindsIgnoringCase)
{
    // The expected values are addresses inside the text, so they show which match is returned.
    // ".pcx" occurs at 4 and at 17, and the first one wins; "more" starts at 13. An empty search
    // text matches at the start.
    const char* text = "Back.PCX and more.pcx";
    EXPECT_EQ(ZylStrStrI(text, ".pcx"), text + 4);
    EXPECT_EQ(ZylStrStrI(text, "MORE"), text + 13);
    EXPECT_EQ(ZylStrStrI(text, "pcxx"), nullptr);
    EXPECT_EQ(ZylStrStrI(text, ""), text);
    EXPECT_EQ(ZylStrStrI("ab", "abc"), nullptr);
    // Long texts (beyond any fixed work area) still work.
    std::string longText(3000, 'x');
    longText += "NeedLE";
    EXPECT_EQ(ZylStrStrI(longText.c_str(), "needle"), longText.c_str() + 3000);
}

TEST(StringHelpers, InPlaceChangesTable)
{
    // The first field is a label that picks the helper in the loop below, so a new row needs a
    // label known there, or its text stays unchanged. "xaaay" shows the scan order: "aa" is taken
    // at index 1, leaving a single 'a' that no longer matches, hence "xbay". Replacing 'n' by 0
    // ends "banana" at its first 'n', giving "ba".
    struct Case {
        const char* what;
        const char* input;
        const char* expected;
    } cases[] = {
        {"replace aa by b", "aaaa", "bb"},
        {"replace aa by b", "xaaay", "xbay"},
        {"replace a by xyz", "banana", "bxyznxyznxyz"},
        {"replace ab by ab-", "abab", "ab-ab-"},
        {"remove a", "banana", "bnn"},
        {"char a to o", "banana", "bonono"},
        {"char n to 0", "banana", "ba"},
        {"capitalize", "hELLO wORLD  again", "Hello World  Again"},
        {"swap", "Hello World 42", "hELLO wORLD 42"},
        {"upper matches an", "banana AN", "bANANa AN"},
        {"lower matches AN", "BANANA", "BananA"},
    };
    for (const Case& c : cases) {
        // The helpers edit in place and are given no size, so the array must hold the grown result
        // too. "banana" grows from 6 to 12 characters when each 'a' becomes "xyz".
        char buf[64];
        std::strcpy(buf, c.input);
        std::string w = c.what;
        if (w == "replace aa by b")
            ZylReplaceString(buf, "aa", "b");
        else if (w == "replace a by xyz")
            ZylReplaceString(buf, "a", "xyz");
        else if (w == "replace ab by ab-")
            ZylReplaceString(buf, "ab", "ab-");
        else if (w == "remove a")
            ZylRemoveChar(buf, 'a');
        else if (w == "char a to o")
            ZylReplaceChar(buf, 'a', 'o');
        else if (w == "char n to 0")
            ZylReplaceChar(buf, 'n', 0);
        else if (w == "capitalize")
            ZylCapitalizeWords(buf);
        else if (w == "swap")
            ZylSwapCase(buf);
        else if (w == "upper matches an")
            ZylUpperMatches(buf, "an");
        else if (w == "lower matches AN")
            ZylLowerMatches(buf, "AN");
        EXPECT_STREQ(buf, c.expected) << c.what << " on " << c.input;
    }
}

TEST(StringHelpers, ReplaceStringGrowingTable)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    } cases[] = {
        {"aba", "a", "aa", "aabaa"},             // the new text holds the old one
        {"aaa", "aa", "aaa", "aaaa"},            // resumes after the match, not inside it
        {"xyz", "xyz", "[xyz]", "[xyz]"},        // the whole text
        {"-a-", "-", "<->", "<->a<->"},          // at both ends
        {"abc", "d", "dd", "abc"},               // no occurrence
        {"", "a", "bb", ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The filler makes a stray write visible: a byte past the result's terminator that is no
        // longer '#' was touched. No row shrinks its text, so the strcpy below stays within the
        // result's own range.
        std::memset(buf, '#', sizeof(buf));
        std::strcpy(buf, c.text);
        ZylReplaceString(buf, c.oldText, c.newText);
        EXPECT_STREQ(buf, c.expected) << c.text << " " << c.oldText << "->" << c.newText;
        // Nothing is written past the result's terminator.
        const size_t end = std::strlen(c.expected) + 1;
        for (size_t i = end; i < sizeof(buf); ++i)
            ASSERT_EQ(buf[i], '#') << c.text << " at " << i;
    }

    // Many occurrences in a long text take one pass, not one move of the rest each.
    const size_t n = 200000;
    std::string big(n, 'a');
    // Each of the n letters becomes two, plus one byte for the terminator. The copy below takes n
    // + 1 bytes to bring the terminator along.
    std::vector<char> room(2 * n + 1, 0);
    std::memcpy(room.data(), big.c_str(), n + 1);
    // Moving the rest of the text for each match would shift about 100000 bytes 200000 times, some
    // 2 * 10^10 in total, far beyond the half second allowed. The unsigned difference of two tick
    // counts stays right when the counter wraps.
    DWORD t0 = GetTickCount();
    ZylReplaceString(room.data(), "a", "bc");
    DWORD took = GetTickCount() - t0;
    ASSERT_EQ(std::strlen(room.data()), 2 * n);
    std::string expect;
    for (size_t i = 0; i < n; ++i)
        expect += "bc";
    EXPECT_EQ(std::string(room.data()), expect);
    EXPECT_LT(took, 500u);
}

TEST(StringHelpers, ReplaceStringBoundedKeepsToItsRoom)
{
    // The size counts the terminator. "a$Xb$X" has 6 characters, and its two matches grow by one
    // each, so the result needs 8 + 1 = 9 bytes: size 9 fits and size 8 is refused with the text
    // untouched. A text with no match reports success however long the new text is.
    struct Case {
        const char* text;
        size_t size;
        const char* oldText;
        const char* newText;
        bool fits;
        const char* expected;   // unchanged when it does not fit
    } cases[] = {
        {"a$Xb$X", 9, "$X", "123", true, "a123b123"},    // the result and its terminator just fit
        {"a$Xb$X", 8, "$X", "123", false, "a$Xb$X"},     // one byte short: nothing replaced
        {"a$Xb$X", 7, "$X", "", true, "ab"},             // shrinking always fits
        {"abc", 4, "$X", "123456", true, "abc"},         // no occurrence
        {"abc", 4, "", "123456", true, "abc"},           // an empty search does nothing
        {"a$X", 4, "$X", "$X", true, "a$X"},             // replaced by itself: no assertion
    };
    // One watch spans the whole table, because neither a refusal nor a text replaced by itself may
    // assert here. ZylReplaceString differs: it does assert when both texts are equal.
    AssertWatch watch;
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof(buf));
        std::strcpy(buf, c.text);
        EXPECT_EQ(ZylReplaceStringBounded(buf, c.size, c.oldText, c.newText), c.fits) << c.text << " " << c.size;
        EXPECT_STREQ(buf, c.expected) << c.text << " " << c.size;
        // The bytes from the given size onwards must be untouched. Bytes inside the size but after
        // the result are not checked, since the helper may use that room.
        for (size_t i = std::max(c.size, std::strlen(c.text) + 1); i < sizeof(buf); ++i)
            ASSERT_EQ(buf[i], '#') << c.text << " at " << i;
    }
    EXPECT_EQ(watch.Count(), 0);
    // The returned length leaves out the terminator: 6 + 2 * (3 - 2) = 8, and 6 - 2 * 2 = 2 when
    // the matches are removed. A caller sizing a buffer from it must add one.
    EXPECT_EQ(ZylReplacedLength("a$Xb$X", "$X", "123"), 8u);
    EXPECT_EQ(ZylReplacedLength("a$Xb$X", "$X", ""), 2u);
    EXPECT_EQ(ZylReplacedLength("aaa", "aa", "b"), 2u);   // resumes after the match
    EXPECT_EQ(ZylReplacedLength("abc", "", "xyz"), 3u);
}

TEST(StringHelpers, ReplaceStringEmptySearchDoesNothingAndEqualAsserts)
{
    AssertWatch watch;
    char buf[16] = "abc";
    ZylReplaceString(buf, "", "xyz");
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(watch.Count(), 0);
    // Equal old and new texts leave the buffer as it is but raise one assertion, whereas the empty
    // search text above passes silently.
    ZylReplaceString(buf, "b", "b");
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(watch.Count(), 1);
}

TEST(StringHelpers, ReplaceByteCopyWithoutCharCount)
{
    unsigned char bytes[] = {1, 0, 2, 0, 3, 0};
    // Zero is an ordinary value here, so the extent comes from the count and not from a
    // terminator. The zeros at indexes 1 and 3 change; the one at index 5 lies beyond the four
    // bytes and stays.
    ZylReplaceByte(bytes, 0, 9, 4);     // only the first four bytes
    const unsigned char expect[] = {1, 9, 2, 9, 3, 0};
    EXPECT_EQ(std::memcmp(bytes, expect, sizeof(bytes)), 0);

    // The array starts uninitialised, so the comparison holds only if the helper writes the
    // terminator itself.
    char out[16];
    ZylCopyWithoutChar(out, "a-b-c-", '-');
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(ZylCountChar("a-b-c-", '-'), 3);
    EXPECT_EQ(ZylCountChar("", '-'), 0);
}

TEST(StringHelpers, LengthPrefixedRoundTrip)
{
    char buf[300];
    std::strcpy(buf, "Quibrel");
    // The conversion works in place: the text moves up by one and its length goes into the first
    // byte. The count takes the room the terminator had, so no extra byte is needed: 7 characters
    // use 8 bytes in both forms.
    ZylToLengthPrefixed(buf);
    EXPECT_EQ((unsigned char)buf[0], 7);
    EXPECT_EQ(std::memcmp(buf + 1, "Quibrel", 7), 0);
    ZylFromLengthPrefixed((unsigned char*)buf);
    EXPECT_STREQ(buf, "Quibrel");

    // 255 characters is the longest; 256 is refused and left alone.
    std::string t255(255, 'z');
    std::strcpy(buf, t255.c_str());
    ZylToLengthPrefixed(buf);
    // Read as a plain char, a count of 255 could come out as -1, hence the cast.
    EXPECT_EQ((unsigned char)buf[0], 255);
    ZylFromLengthPrefixed((unsigned char*)buf);
    EXPECT_EQ(std::string(buf), t255);

    // A count of 256 does not fit in one byte. The watch starts here so that its single assertion
    // belongs to the refused text.
    AssertWatch watch;
    std::string t256(256, 'y');
    std::strcpy(buf, t256.c_str());
    ZylToLengthPrefixed(buf);
    EXPECT_EQ(std::string(buf), t256);
    EXPECT_EQ(watch.Count(), 1);
}

TEST(StringHelpers, DiffersByOneAndHistogram)
{
    // A position of -1 accepts the one difference wherever it is, while 0 or more demands it at
    // that index. "cat" and "CAR" differ only at index 2 once case is ignored, so -1 and 2 give 1
    // but 0 gives 0. Equal texts, two differences or unequal lengths give 0.
    struct Case {
        const char* a;
        const char* b;
        long pos;
        int expected;
    } cases[] = {
        {"cat", "CAR", -1, 1}, {"cat", "CAR", 0, 0}, {"cat", "CAR", 2, 1}, {"cat", "cat", -1, 0},
        {"cat", "cog", -1, 0}, {"cat", "cats", -1, 0}, {"", "", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZylDiffersByOne(c.a, c.b, c.pos), c.expected) << c.a << " " << c.b << " " << c.pos;

    // The result adds up how far the counts of each character differ: "abc" against "abd" has one
    // 'c' and one 'd' too many, which makes 2. The order of the letters does not matter, as "acb"
    // shows. "abc" against "xbc" would also count 2 but yields 100, where the first characters
    // differ.
    EXPECT_EQ(ZylStrHistogramDiff("abc", "xbc"), 100);
    EXPECT_EQ(ZylStrHistogramDiff("abc", "acb"), 0);
    EXPECT_EQ(ZylStrHistogramDiff("abc", "abd"), 2);
    EXPECT_EQ(ZylStrHistogramDiff("aab", "ab"), 1);
    EXPECT_EQ(ZylStrHistogramDiff("\xE9t\xE9", "\xE9t"), 1);     // bytes above 127 count too
}

TEST(StringHelpers, CompareTitlesForgivesArticlesAndPunctuation)
{
    // Case, punctuation and the articles "the", "a" and "an" are ignored, also in the middle of a
    // title, as "Gone with the Wind" shows. A hyphen joins its words, so "Spider-Man" equals
    // "spiderman". A title that is merely the beginning of the other does not match, whichever
    // side it is on.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Star Wars", "star wars", 1},
        {"The Matrix", "Matrix", 1},
        {"The Matrix", "THE MATRIX", 1},
        {"The Matrix", "The Matrix", 1},
        {"Matrix", "THE MATRIX", 1},
        {"Rock 'n' Roll", "rock n roll", 1},
        {"Spider-Man", "spiderman", 1},
        {"Gone with the Wind", "Gone with Wind", 1},
        {"A Bug's Life", "Bugs Life", 1},
        {"An Ode", "ode", 1},
        {"Star Wars", "Star Trek", 0},
        {"Star", "Star Wars", 0},
        {"Star Wars", "Star", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZylCompareTitles(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(StringHelpers, WildcardTable)
{
    // Semicolons separate alternatives, and a backtick takes the next character literally, inside
    // a set as well. After '!' comes a pattern that the remaining name must not match: with
    // "data!*.bak", "data1.bak" leaves "1.bak", which matches "*.bak", so the result is 0. The
    // byte 0x1A takes characters up to the first dot, so on its own it leaves ".txt" of
    // "notes.txt" unmatched. Matching ignores case, in ranges too.
    struct Case {
        const char* pattern;
        const char* name;
        int file;       // 1: ZylFileWildcardMatch, 0: ZylWildcardMatch
        int expected;
    } cases[] = {
        {"*.*", "README", 1, 1},
        {"*.bmp;*.pcx", "BACK.PCX", 1, 1},
        {"*.bmp;*.pcx", "BACK.TGA", 1, 0},
        {"[!a-c]*", "Back.pcx", 1, 0},
        {"[!a-c]*", "Door.pcx", 1, 1},
        {"`*", "*", 0, 1},
        {"`*", "x", 0, 0},
        {"one.txt;two.txt", "TWO.TXT", 0, 1},
        {"one.txt;two.txt", "one.txt", 0, 1},
        {"one.txt;two.txt", "three.txt", 0, 0},
        {"spr?.pcx", "SPR3.PCX", 0, 1},
        {"spr?.pcx", "SPR.PCX", 0, 0},
        {"spr?.pcx", "SPR12.PCX", 0, 0},
        {"*", "", 0, 1},
        {"?", "", 0, 0},
        {"a*b*c", "aXXbYYc", 0, 1},
        {"a*b*c", "aXXbYY", 0, 0},
        {"*.pcx", "a.b.pcx", 0, 1},
        {"[a-c]x", "Bx", 0, 1},
        {"[A-C]x", "bx", 0, 1},
        {"[abc", "a", 0, 0},                    // unterminated set
        {"[`]]x", "]x", 0, 1},                  // escaped bracket in a set
        {"[`;]", ";", 0, 1},
        {"!*.bak", "notes.txt", 0, 1},
        {"!*.bak", "notes.bak", 0, 0},
        {"data!*.bak", "data1.bak", 0, 0},
        {"data!*.bak", "data1.txt", 0, 1},
        {"\x1a.txt", "notes.txt", 0, 1},        // stops at the first dot
        {"\x1a", "notes.txt", 0, 0},
        {"\x1a*", "notes.txt", 0, 1},
        {"a`;b", "a;b", 0, 1},                  // an escaped separator
        {"", "", 0, 1},
        {"", "x", 0, 0},
    };
    for (const Case& c : cases) {
        // The file variant is the one that lets "*.*" match a name without a dot, by adding a dot
        // to such a name first.
        int r = c.file ? ZylFileWildcardMatch(c.pattern, c.name) : ZylWildcardMatch(c.pattern, c.name);
        EXPECT_EQ(r, c.expected) << "'" << c.pattern << "' on '" << c.name << "'";
    }
}

TEST(StringHelpers, WildcardManyStarsStaysFast)
{
    // A pattern that backtracks exponentially without remembering what failed.
    std::string pattern;
    // Thirty "*a" pieces can be placed among 200 letters in an astronomical number of ways, and
    // each of them fails because the name has no 'b'. A matcher that retried them one by one would
    // not finish.
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    std::string name(200, 'a');
    DWORD t0 = GetTickCount();
    EXPECT_EQ(ZylWildcardMatch(pattern.c_str(), name.c_str()), 0);
    name += "b";
    // With a 'b' at the end the same pattern must match, so speed cannot come from giving up
    // early. The time limit below covers both calls.
    EXPECT_EQ(ZylWildcardMatch(pattern.c_str(), name.c_str()), 1);
    EXPECT_LT(GetTickCount() - t0, 2000u);
}

TEST(StringHelpers, FileWildcardNameTooLongDoesNotMatch)
{
    // Even "*" fails here: the name has no dot, and adding one to 259 characters would make 260,
    // one over the limit. At 250 characters there is room.
    std::string name(259, 'n');
    EXPECT_EQ(ZylFileWildcardMatch("*", name.c_str()), 0);
    name.resize(250);
    EXPECT_EQ(ZylFileWildcardMatch("*.*", name.c_str()), 1);

    // The longest name the file search hands over (259 characters) matches when it has a
    // dot already and needs no room for one.
    struct Case {
        size_t stem;
        const char* ext;
        int expected;
    } cases[] = {
        {255, ".pcx", 1},      // 259 characters with a dot
        {256, ".pcx", 0},      // 260: longer than a path
        {258, "", 1},          // 258 and the appended dot
        {259, "", 0},          // no room for the dot
    };
    // The limit of 259 applies to the name after a missing dot is added. So 255 + 4 passes as it
    // is, 258 becomes 259 and passes, and 259 without a dot becomes 260 and fails.
    for (const Case& c : cases) {
        std::string n = std::string(c.stem, 'f') + c.ext;
        EXPECT_EQ(ZylFileWildcardMatch("*.*", n.c_str()), c.expected) << n.size();
    }
    EXPECT_EQ(ZylFileWildcardMatch("*.pcx", (std::string(255, 'f') + ".PCX").c_str()), 1);
}

TEST(StringHelpers, NullArgumentsAssertAndDoNothing)
{
    // Eight assertions are expected below: six calls with a null pointer and two with a zero
    // character.
    AssertWatch watch;
    EXPECT_EQ(ZylStrStrI(nullptr, "a"), nullptr);
    EXPECT_EQ(ZylCountChar(nullptr, 'a'), 0);
    ZylReplaceChar(nullptr, 'a', 'b');
    ZylRemoveChar(nullptr, 'a');
    EXPECT_EQ(ZylWildcardMatch(nullptr, "a"), 0);
    EXPECT_EQ(ZylFileWildcardMatch("a", nullptr), 0);
    char buf[8] = "abc";
    // Zero as the character to look for would be the terminator itself. Replacing or removing it
    // would leave the text without an end, so both calls are refused.
    ZylReplaceChar(buf, 0, 'x');
    ZylRemoveChar(buf, 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(watch.Count(), 8);
}

// ---------------------------------------------------------------- CxString

TEST(String, ConstructionForms)
{
    // A string can exist without a buffer: the pointer is null while length and size are 0. Much
    // of the behaviour tested below depends on keeping this state apart from an empty text in a
    // buffer.
    CxString none;
    EXPECT_EQ((const char*)none, nullptr);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.GetBufferSize(), 0);
    EXPECT_TRUE(none.IsEmpty());

    // The number is the room for characters, so 10 gives 11 bytes with the terminator. The buffer
    // starts as an empty text, while a size of 0 creates no buffer.
    CxString sized(10);
    EXPECT_EQ(sized.GetLength(), 0);
    EXPECT_EQ(sized.GetBufferSize(), 11);
    EXPECT_STREQ((const char*)sized, "");

    CxString zero(0);
    EXPECT_EQ((const char*)zero, nullptr);

    CxString text("0123456789");
    EXPECT_EQ(text.GetLength(), 10);
    EXPECT_EQ(text.GetBufferSize(), 12);   // Copy: a buffer of length + 2 bytes

    // Comparing the addresses shows that a copy gets a buffer of its own. Copying a string without
    // a buffer gives another one without a buffer.
    CxString copy(text);
    EXPECT_STREQ((const char*)copy, "0123456789");
    EXPECT_NE((const char*)copy, (const char*)text);

    CxString fromNone(none);
    EXPECT_EQ((const char*)fromNone, nullptr);

    CxString stars('*', 4);
    EXPECT_STREQ((const char*)stars, "****");
    EXPECT_EQ(stars.GetLength(), 4);
}

TEST(String, CallerOwnedBufferIsUsedThenLeft)
{
    char buf[8];
    std::memcpy(buf, "abcdefgh", 8);         // not terminated: the last byte becomes 0
    CapturedLog log(2);
    {
        // The string works directly in the given array, so the array must outlive it. Writing 0
        // into the last byte is what caps the length at 8 - 1 = 7.
        CxString s(buf, 8);
        EXPECT_TRUE(s.IsCallerOwned());
        EXPECT_EQ(s.GetBufferSize(), 8);
        EXPECT_EQ(s.GetLength(), 7);
        EXPECT_EQ((char*)s, buf);
        EXPECT_EQ(buf[7], 0);

        s.Copy("xy");                        // fits: written into the caller's buffer
        EXPECT_EQ((char*)s, buf);
        EXPECT_STREQ(buf, "xy");
        s += "1234";                         // 6 < 8: still fits
        EXPECT_EQ((char*)s, buf);
        EXPECT_STREQ(buf, "xy1234");
        s += "5";                            // 7 characters and the terminator: the last fit
        EXPECT_EQ((char*)s, buf);
        s += "6";                            // 8 is not below 8: moves to its own buffer
        EXPECT_NE((char*)s, buf);
        EXPECT_FALSE(s.IsCallerOwned());
        EXPECT_STREQ((const char*)s, "xy123456");
        EXPECT_STREQ(buf, "xy12345");        // the caller's buffer is left as it was
    }
    // Destruction did not try to release the caller's buffer.
    EXPECT_STREQ(buf, "xy12345");
    EXPECT_TRUE(log.Lines().empty());

    char buf2[4] = "abc";
    // Free lets go of the caller's buffer without changing its content. The size drops to 0, yet
    // the mark for a caller's buffer remains set.
    CxString t(buf2, 4);
    t.Free();
    EXPECT_EQ((const char*)t, nullptr);
    EXPECT_EQ(t.GetBufferSize(), 0);
    EXPECT_TRUE(t.IsCallerOwned());          // bit 15 survives Free
    EXPECT_STREQ(buf2, "abc");
}

TEST(String, CallerOwnedBufferLimit)
{
    AssertWatch watch;
    // The array is larger than the size passed in, so the refusal below comes from the size and
    // not from a lack of room. Being static, it also keeps 40000 bytes off the stack.
    static char big[40000];
    // The size shares its storage with the caller-owned mark in bit 15, so 32767 is the largest
    // that can be held; 32768 would be that bit itself. The string is left without a buffer.
    CxString s(big, 32768);
    EXPECT_EQ((const char*)s, nullptr);
    EXPECT_EQ(watch.Count(), 1);
}

TEST(String, GetAtAndQueries)
{
    CxString s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s.GetAt(3), 0);            // the terminator
    EXPECT_EQ(s.GetAt(100), 0);
    EXPECT_EQ(s.GetLastChar(), 'c');
    EXPECT_EQ(CxString().GetLastChar(), 0);
    EXPECT_EQ(CxString().GetAt(5), 0);

    // Two bad reads are asserted and still return 0: a negative index, and index 0 of a string
    // that has no buffer to read from.
    AssertWatch watch;
    EXPECT_EQ(s.GetAt(-1), 0);
    EXPECT_EQ(CxString().GetAt(0), 0);   // no buffer
    EXPECT_EQ(watch.Count(), 2);
}

TEST(String, HashSumsUpperCasedSignedBytes)
{
    // The letters are upper-cased before they are added: 65 + 66 = 131. Bytes count as signed, so
    // 0xFF adds -1 and a hash can be negative; code that uses it as an index has to allow for
    // that.
    EXPECT_EQ(CxString("ab").Hash(), 'A' + 'B');
    EXPECT_EQ(CxString("readme.txt").Hash(), CxString("README.TXT").Hash());
    EXPECT_EQ(CxString("\xFF").Hash(), -1);
    EXPECT_EQ(CxString().Hash(), 0);
}

TEST(String, AssignmentForms)
{
    CxString s;
    s = "hello";
    EXPECT_STREQ((const char*)s, "hello");
    s = s;
    EXPECT_STREQ((const char*)s, "hello");
    // The source is the string's own buffer here, and a part of it below. Copy must therefore not
    // release or clear the buffer before it has read the text, and must cope with source and
    // target overlapping.
    s.Copy((const char*)s);
    EXPECT_STREQ((const char*)s, "hello");
    s.Copy((const char*)s + 2);          // a tail of its own text
    EXPECT_STREQ((const char*)s, "llo");
    EXPECT_EQ(s.GetLength(), 3);
    s = 'x';
    EXPECT_STREQ((const char*)s, "x");
    // Assigning null empties the text but keeps the buffer, so the pointer is "" and not null as
    // in a new string.
    s = (const char*)nullptr;            // empty, buffer kept
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ((const char*)s, "");
    CxString t("other");
    s = t;
    EXPECT_STREQ((const char*)s, "other");
}

TEST(String, AppendGrowthRule)
{
    CxString s("abcde");                 // length 5, buffer 7
    // Trimming leaves 5 + 1 bytes, so the next character has to grow the buffer. Growth reserves
    // the old length plus the larger of 20 and the added length, plus the terminator: 5 + 20 + 1 =
    // 26.
    s.FreeExtra();
    EXPECT_EQ(s.GetBufferSize(), 6);
    s += 'f';
    EXPECT_EQ(s.GetBufferSize(), 5 + 20 + 1);
    EXPECT_STREQ((const char*)s, "abcdef");
    // An unchanged address shows that the next 19 characters go in without a new buffer. The 26th
    // character no longer fits, and growth from 25 gives 25 + 20 + 1 = 46.
    const char* before = s;
    for (int i = 0; i < 19; ++i)          // 6 + 19 = 25 < 26: no regrowth
        s += 'x';
    EXPECT_EQ((const char*)s, before);
    s += 'y';
    EXPECT_EQ(s.GetBufferSize(), 26 + 20);

    CxString big;
    std::string chunk(30, 'q');
    big += chunk.c_str();                 // no buffer: 0 + max(30, 20)
    EXPECT_EQ(big.GetBufferSize(), 31);
    EXPECT_EQ(big.GetLength(), 30);

    CxString e;
    // Appending nothing must not create a buffer: the string stays without one.
    e += "";
    e += (const char*)nullptr;
    EXPECT_EQ((const char*)e, nullptr);
}

TEST(String, AppendToItself)
{
    // The appends below take both paths. "abc" has 5 bytes, so 6 characters move it to 3 + 20 + 1
    // = 24. Twelve fit in place, but 24 are not below 24, so it moves again, to 12 + 20 + 1 = 33.
    // On a move the source must still be readable when it is copied from the old buffer.
    CxString s("abc");
    s += s;
    EXPECT_STREQ((const char*)s, "abcabc");
    s += s;
    s += s;
    EXPECT_STREQ((const char*)s, "abcabcabcabcabcabcabcabc");
    // The result has 28 characters and stays within the 33 bytes. The first appended character
    // overwrites the terminator that ended the source, so the length must be taken beforehand; a
    // copy that looked for the terminator would run on into its own output.
    s += (const char*)s + 20;            // its own last four characters
    EXPECT_STREQ((const char*)s, "abcabcabcabcabcabcabcabccabc");
}

TEST(String, FreeOperatorsAndComparisons)
{
    CxString a("foo"), b("bar");
    EXPECT_EQ(Str(a + b), "foobar");
    EXPECT_EQ(Str(a + "!"), "foo!");
    EXPECT_EQ(Str("<" + a), "<foo");
    EXPECT_EQ(Str(a + '?'), "foo?");
    EXPECT_EQ(Str('>' + a), ">foo");
    // Joining two strings without a buffer gives one without a buffer, not an empty text.
    EXPECT_EQ(Str(CxString() + CxString()), "<null>");

    EXPECT_TRUE(a == CxString("foo"));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(a == "foo");
    EXPECT_TRUE("bar" == b);
    // A string without buffer is the empty text to the operators.
    EXPECT_TRUE(CxString() == CxString());
    EXPECT_TRUE(CxString() == CxString(""));
    EXPECT_TRUE(CxString() < a);

    // Compare and CompareNoCase give -1 for a string without a buffer, while the operators above
    // treat it as the empty text.
    EXPECT_EQ(CxString().Compare("anything"), -1);
    EXPECT_EQ(CxString().CompareNoCase("anything"), -1);
    EXPECT_EQ(a.Compare("foo"), 0);
    EXPECT_LT(a.Compare("fop"), 0);
    EXPECT_GT(a.Compare("fo"), 0);
    EXPECT_EQ(a.CompareNoCase("FOO"), 0);
    EXPECT_LT(a.CompareNoCase("FOP"), 0);
    EXPECT_EQ(a.Collate("foo"), 0);
    // As signed bytes 0x80 would be -128 and sort before 0x7F. The expected order holds only for
    // an unsigned comparison.
    EXPECT_LT(CxString("\x7f").Compare("\x80"), 0);    // byte-wise, unsigned
}

TEST(String, SubstringsTable)
{
    // Right takes a start index, not a count: Right(2) of "abcdef" drops two characters and
    // returns "cdef". Left and Mid cut a count that is too large down to what is there. A start at
    // or past the length gives a string without a buffer, and so does a count of 0.
    CxString s("abcdef");
    struct Case {
        const char* what;
        CxString got;
        const char* expected;
    } cases[] = {
        {"Left 2", s.Left(2), "ab"},
        {"Left 10", s.Left(10), "abcdef"},
        {"Right 2", s.Right(2), "cdef"},
        {"Right 10", s.Right(10), "<null>"},
        {"Mid 2 2", s.Mid(2, 2), "cd"},
        {"Mid 4 10", s.Mid(4, 10), "ef"},
        {"Mid 9 1", s.Mid(9, 1), "<null>"},
        {"Mid 6 1", s.Mid(6, 1), "<null>"},
        {"Mid 3", s.Mid(3), "def"},
        {"Mid 0 0", s.Mid(0, 0), "<null>"},
        {"SpanIncluding", CxString("aabbcx").SpanIncluding("ab"), "aabb"},
        {"SpanExcluding", CxString("key=value").SpanExcluding("=;"), "key"},
        {"SpanExcluding none", CxString().SpanExcluding("="), "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.got), c.expected) << c.what;

    // These forms write into an existing string and replace its old text. When that string is also
    // the source, as in the last call, the part must be read before the target is overwritten.
    CxString out("old");
    s.Mid(1, 3, &out);
    EXPECT_EQ(Str(out), "bcd");
    s.Left(1, &out);
    EXPECT_EQ(Str(out), "a");
    s.Right(5, &out);
    EXPECT_EQ(Str(out), "f");
    s.Mid(4, &out);
    EXPECT_EQ(Str(out), "ef");
    out.Mid(1, &out);                    // into itself
    EXPECT_EQ(Str(out), "f");

    // A negative start, a negative count and a null target are refused with one assertion each.
    AssertWatch watch;
    EXPECT_EQ(Str(s.Mid(-1, 2)), "<null>");
    EXPECT_EQ(Str(s.Left(-1)), "<null>");
    s.Mid(0, 1, nullptr);
    EXPECT_EQ(watch.Count(), 3);
}

TEST(String, DeleteTable)
{
    // The result is the number of characters removed, or -1 if the index is outside the text. A
    // count of -1 removes everything from the index on, and a count that is too large is cut down:
    // index 2 with count 10 removes 2 of "abcd". Removing the whole text leaves an empty text, not
    // a null pointer.
    struct Case {
        int index;
        int count;
        int result;
        const char* after;
    } cases[] = {
        {1, -1, 3, "a"}, {4, 1, -1, "abcd"}, {-1, 1, -1, "abcd"}, {1, 2, 2, "ad"},
        {2, 10, 2, "ab"}, {0, 4, 4, ""}, {3, 0, 0, "abcd"},
    };
    for (const Case& c : cases) {
        CxString s("abcd");
        EXPECT_EQ(s.DeleteMid(c.index, c.count), c.result) << c.index << "," << c.count;
        EXPECT_EQ(Str(s), c.after) << c.index << "," << c.count;
        EXPECT_EQ(s.GetLength(), (int)std::strlen(c.after));
    }
    CxString s("abcdef");
    EXPECT_EQ(s.DeleteLeft(2), 2);
    EXPECT_EQ(Str(s), "cdef");
    EXPECT_EQ(s.DeleteRight(3), 3);
    EXPECT_EQ(Str(s), "c");
    // Unlike DeleteMid, DeleteRight does not cut down a count that is too large: with one
    // character left, 5 is refused with -1.
    EXPECT_EQ(s.DeleteRight(5), -1);
    EXPECT_EQ(CxString().DeleteMid(0, 1), -1);
}

TEST(String, SearchTable)
{
    // The indexes are a0 b1 c2 a3 b4 c5 A6 B7. The capitals at the end separate the two kinds of
    // search: ReverseFind('a') stops at 3, while FindI("ab", 4) finds the pair at 6.
    CxString s("abcabcAB");
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find('c', 3), 5);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("ab", 1), 3);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.FindI("ab", 4), 6);
    EXPECT_EQ(s.FindI("CAB"), 2);
    EXPECT_EQ(s.FindOneOf("xcB", 0), 2);       // case-sensitive
    EXPECT_EQ(s.FindOneOf("x", 0), -1);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.ReverseFind('q'), -1);
    EXPECT_EQ(CxString().ReverseFind('a'), -1);
    EXPECT_EQ(s.ReverseFind('\0'), s.GetLength());  // the terminator
    EXPECT_EQ(CxString().ReverseFind('\0'), 0);
    // Matches are counted from each position, so they may overlap: "aa" starts at 0, 1 and 2 in
    // "aaaa". ReplaceStr resumes after a match and would make two replacements there, so this
    // count must not be used to size its result.
    EXPECT_EQ(CxString("aaaa").FindNumOccurrences("aa"), 3);
    EXPECT_EQ(CxString("aaa").FindNumOccurrences("aa"), 2);
    EXPECT_EQ(CxString("abc").FindNumOccurrences("x"), 0);
    EXPECT_EQ(CxString().FindNumOccurrences("x"), 0);

    {
        // The text has 8 characters, so 8 is the position of the terminator. Finding a text from
        // there is a quiet miss, and the six calls after the first check are the ones that assert.
        // An empty search text counts as 0 occurrences.
        AssertWatch watch;
        EXPECT_EQ(s.Find("ab", 8), -1);   // a text at the end: no assertion
        EXPECT_EQ(watch.Count(), 0);
        EXPECT_EQ(s.Find('a', 8), -1);    // a character there: asserted
        EXPECT_EQ(s.Find('a', -1), -1);
        EXPECT_EQ(s.FindI("ab", 8), -1);
        EXPECT_EQ(s.FindOneOf("a", 8), -1);
        EXPECT_EQ(s.Find("ab", 9), -1);
        EXPECT_EQ(s.FindNumOccurrences(""), 0);
        EXPECT_EQ(watch.Count(), 6);
    }
}

TEST(String, FindOnDeadObjectLogsItsName)
{
    // The object is built in local storage so that its bytes stay in place after the destructor
    // runs. The calls below then meet a cleared tag, not memory that was handed back.
    alignas(CxString) unsigned char storage[sizeof(CxString)];
    CxString* s = ::new (storage) CxString("abc");
    s->~CxString();
    AssertWatch watch;
    EXPECT_EQ(s->Find("needle", 0), -1);
    EXPECT_EQ(s->FindI("pin", 0), -1);
    auto lines = watch.Lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so it tests for a prefix. What follows
    // "in " is left open.
    EXPECT_EQ(lines[0].rfind("Error: CxString::Find(needle) in ", 0), 0u) << lines[0];
    // Only the first line is tied to a position. The line for FindI may follow further output, so
    // the whole log is searched for it.
    bool sawFindI = false;
    for (const auto& l : lines)
        sawFindI |= l.rfind("Error: CxString::FindI(pin) in ", 0) == 0;
    EXPECT_TRUE(sawFindI);
    EXPECT_EQ(watch.Count(), 2);
}

TEST(String, ChangingCharacters)
{
    CxString s("abcabc");
    // Writing 0 over the first 'b' ends the text there, and the stored length has to follow: it
    // drops from 6 to 1.
    s.ReplaceChar('b', 0);
    EXPECT_EQ(Str(s), "a");
    EXPECT_EQ(s.GetLength(), 1);

    CxString t("banana");
    t.ReplaceChar('a', 'o');
    EXPECT_EQ(Str(t), "bonono");
    t.SetAt(0, 'B');
    // Index 6 is the terminator of a text of six characters; overwriting it would leave the text
    // without an end.
    t.SetAt(6, 'X');                     // outside: nothing
    t.SetAt(-1, 'X');
    EXPECT_EQ(Str(t), "Bonono");
    t.ReplaceCharAt(1, 'a');
    EXPECT_EQ(Str(t), "Banono");
    t.MakeUpper();
    EXPECT_EQ(Str(t), "BANONO");
    t.MakeLower();
    EXPECT_EQ(Str(t), "banono");
    t.MakeReverse();
    // The two adjacent literals join into "ononab", which is "banono" reversed.
    EXPECT_EQ(Str(t), "onona" "b");

    AssertWatch watch;
    // Three refusals follow: a position on the terminator, a zero as the new character at a
    // position, and a zero as the character to look for. ReplaceChar does accept zero as the new
    // character, as the first lines of this test show.
    t.ReplaceCharAt(6, 'x');
    t.ReplaceCharAt(0, 0);
    t.ReplaceChar(0, 'x');
    EXPECT_EQ(Str(t), "ononab");
    EXPECT_EQ(watch.Count(), 3);
}

TEST(String, ReplaceStrTable)
{
    // Replacing resumes after each match, so "aaa" with "aa" to "xyz" gives "xyz" and the
    // remaining 'a'. Removing the whole text leaves an empty text in its buffer, not a null
    // pointer.
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    } cases[] = {
        {"aaaa", "aa", "b", "bb"},
        {"$GAMEPATH\\images\\back.pcx", "$GAMEPATH", "C:\\Games\\Quibrel", "C:\\Games\\Quibrel\\images\\back.pcx"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"abc", "x", "yyyy", "abc"},
        {"abc", "", "yyyy", "abc"},      // an empty search string does nothing
        {"abc", "b", "b", "abc"},
        {"aaa", "aa", "xyz", "xyza"},
        {"abab", "ab", "", ""},
    };
    for (const Case& c : cases) {
        CxString s(c.text);
        s.ReplaceStr(c.oldText, c.newText);
        EXPECT_EQ(Str(s), c.expected) << c.text << " " << c.oldText << "->" << c.newText;
        // The length is stored apart from the text and must be updated with it. Keeping it below
        // the buffer size leaves room for the terminator.
        EXPECT_EQ(s.GetLength(), (int)std::strlen(c.expected));
        EXPECT_LT(s.GetLength(), s.GetBufferSize());
    }
    CxString none;
    none.ReplaceStr("a", "bb");
    EXPECT_EQ((const char*)none, nullptr);
}

TEST(String, ReplaceStrInCallerBufferGrowsIntoOwnBuffer)
{
    char buf[8] = "a-b";
    CxString s(buf, 8);
    // The caller's array is edited in place as long as the result fits, so the caller sees the
    // change. Once the string moves to its own buffer, the array keeps the last text that fitted.
    s.ReplaceStr("-", "<--->");          // 7 characters still fit the 8 bytes
    EXPECT_EQ(Str(s), "a<--->b");
    EXPECT_EQ((char*)s, buf);
    s.ReplaceStr("<--->", "=======");    // 9 do not: an own buffer
    EXPECT_EQ(Str(s), "a=======b");
    EXPECT_NE((char*)s, buf);
    EXPECT_STREQ(buf, "a<--->b");
}

TEST(String, FormatAndItsLimit)
{
    CxString s;
    s.Format("%s=%d", "Shots", 12);
    EXPECT_EQ(Str(s), "Shots=12");
    // Format makes a buffer of exactly 8 + 1 bytes, without the spare byte that Copy adds.
    EXPECT_EQ(s.GetBufferSize(), 9);
    // The argument points into the buffer about to be replaced, so the result must be complete
    // before that buffer is released or overwritten.
    s.Format("%s", (const char*)s);      // formatting its own text
    EXPECT_EQ(Str(s), "Shots=12");
    // An empty result drops the buffer, whereas assigning null keeps it.
    s.Format("%s", "");
    EXPECT_EQ((const char*)s, nullptr);

    std::string t255(255, 'f');
    s.Format("%s", t255.c_str());
    EXPECT_EQ(s.GetLength(), 255);

    AssertWatch watch;
    // 255 characters is the longest result Format accepts. One more is refused with an assertion,
    // and the previous text stays.
    std::string t256(256, 'g');
    s.Format("%s", t256.c_str());
    EXPECT_EQ(s.GetLength(), 255);       // unchanged
    EXPECT_EQ(watch.Count(), 1);
}

TEST(String, BufferAccess)
{
    CxString s;
    // Asking for the buffer of a string that has none creates a small one with an empty text, so
    // the caller gets a writable pointer and not null.
    char* b = s.GetBuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.GetBufferSize(), 2);
    EXPECT_EQ(b[0], 0);

    CxString t("abc");
    // A length beyond the text has no effect, while a smaller one cuts the text.
    t.ReleaseBuffer(100);
    EXPECT_EQ(t.GetLength(), 3);
    t.ReleaseBuffer(1);
    EXPECT_EQ(Str(t), "a");

    CxString g("abcdef");
    g.GrowTo(100);
    EXPECT_EQ(g.GetBufferSize(), 101);
    EXPECT_EQ(Str(g), "abcdef");
    // GrowTo can also shorten the text. The new buffer has 4 + 1 bytes but only 4 - 1 characters
    // are kept, so one more than the text length must be asked for to keep it whole.
    g.GrowTo(4);                          // keeps size - 1 characters
    EXPECT_EQ(Str(g), "abc");
    EXPECT_EQ(g.GetLength(), 3);
    EXPECT_EQ(g.GetBufferSize(), 5);

    CxString f("xyz");
    f.GrowTo(50);
    f.FreeExtra();
    EXPECT_EQ(f.GetBufferSize(), 4);
    EXPECT_EQ(Str(f), "xyz");

    AssertWatch watch;
    CxString none;
    none.FreeExtra();                     // a string without buffer: asserted
    t.ReleaseBuffer(-1);
    EXPECT_EQ(watch.Count(), 2);
}

TEST(String, LengthLimitNeverOverruns)
{
    // The longest text fits; one more character is refused and changes nothing.
    std::string max(CxString::MAX_LENGTH, 'm');
    // The limit is 32766 characters, so that with the terminator the size stays within 32767. The
    // usual length + 2 bytes would be 32768 here, so Copy has to use less room at this length.
    CxString s(max.c_str());
    EXPECT_EQ(s.GetLength(), CxString::MAX_LENGTH);
    EXPECT_LE(s.GetBufferSize(), 32767);

    AssertWatch watch;
    s += 'x';
    EXPECT_EQ(s.GetLength(), CxString::MAX_LENGTH);
    EXPECT_EQ(s.GetLastChar(), 'm');

    std::string over(40000, 'o');
    CxString t("keep");
    t = over.c_str();
    EXPECT_EQ(Str(t), "keep");
    t += over.c_str();
    EXPECT_EQ(Str(t), "keep");

    // The temporary std::string is gone after this statement, which works because the string has
    // taken its own copy of the text.
    CxString u(std::string(32000, 'u').c_str());
    u += std::string(1000, 'v').c_str();  // 33000 would not fit
    EXPECT_EQ(u.GetLength(), 32000);
    u.ReplaceStr("u", "uu");
    EXPECT_EQ(u.GetLength(), 32000);

    // The sum of 64000 characters is refused. The result is a new string with no earlier text to
    // keep, so it has no buffer.
    CxString sum = u + u;
    EXPECT_EQ((const char*)sum, nullptr);
    // Six operations were refused: the append to s, the assignment and the append to t, the append
    // and the replacement in u, and the sum. The check allows for more than one assertion in an
    // operation.
    EXPECT_GE(watch.Count(), 6);

    // Results of exactly the longest length are made, not refused.
    int before = watch.Count();
    // The 32765 letters hold 16382 pairs, and each would grow by one, which makes 49147
    // characters. The next replacement ends at exactly 32766 and must succeed.
    CxString edge(std::string(CxString::MAX_LENGTH - 1, 'e').c_str());
    edge.ReplaceStr("ee", "eee");          // far too long: refused, unchanged
    EXPECT_EQ(edge.GetLength(), CxString::MAX_LENGTH - 1);
    CxString two((std::string(CxString::MAX_LENGTH - 2, 'e') + "-").c_str());
    two.ReplaceStr("-", "==");             // 32764 + 2 characters
    EXPECT_EQ(two.GetLength(), CxString::MAX_LENGTH);
    EXPECT_EQ(two.GetLastChar(), '=');
    EXPECT_LE(two.GetBufferSize(), 32767);
    CxString fill('f', CxString::MAX_LENGTH);
    EXPECT_EQ(fill.GetLength(), CxString::MAX_LENGTH);
    EXPECT_EQ(fill.GetBufferSize(), 32767);
    EXPECT_EQ(watch.Count(), before + 1);  // only the first replacement was refused
    // With no earlier text to fall back on, a string made one character too long stays without a
    // buffer.
    CxString tooMany('f', CxString::MAX_LENGTH + 1);
    EXPECT_EQ((const char*)tooMany, nullptr);
    EXPECT_EQ(watch.Count(), before + 2);

    // Growth near the limit is capped at the largest buffer.
    CxString n(std::string(32750, 'n').c_str());
    // Without trimming, the buffer of 32752 bytes would take one more character and no growth
    // would happen. After it, the growth rule asks for 32750 + 20 + 1 = 32771 bytes, which is cut
    // to 32767.
    n.FreeExtra();
    n += 'x';
    EXPECT_EQ(n.GetLength(), 32751);
    EXPECT_EQ(n.GetBufferSize(), 32767);
}

TEST(String, FailedAllocationKeepsTextAndLogs)
{
    CapturedLog log(2);
    CxString s("abcde");
    // Trimming gives exactly 6 bytes, a size that is easy to recognise as unchanged after the
    // failed append.
    s.FreeExtra();
    {
        // The inner block ends the life of this object before the checks, which build std::string
        // objects of their own.
        FailAllocs fail(2);
        s += "fgh";
    }
    EXPECT_EQ(Str(s), "abcde");
    EXPECT_EQ(s.GetBufferSize(), 6);
    bool logged = false;
    for (const auto& l : log.Lines())
        logged |= l.rfind("Error: CxString::AllocBuffer() failed", 0) == 0;
    EXPECT_TRUE(logged);

    {
        FailAllocs fail(4);
        s.GrowTo(100);
        // Replacing 'a' by "xyz" would make 7 characters, and the 6 bytes cannot hold them. The
        // text must stay whole and not be partly replaced.
        s.ReplaceStr("a", "xyz");        // needs more room, cannot have it
    }
    EXPECT_EQ(Str(s), "abcde");

    CxString t;
    {
        // A first assignment that fails must leave the string in its starting state, with a length
        // of 0 to match the null pointer.
        FailAllocs fail(2);
        t = "some text";
    }
    EXPECT_EQ((const char*)t, nullptr);
    EXPECT_EQ(t.GetLength(), 0);
}

TEST(String, InvalidObjectIsNotTouched)
{
    alignas(CxString) unsigned char storage[sizeof(CxString)];
    CxString* s = ::new (storage) CxString("abc");
    s->~CxString();          // releases the buffer; the tag is cleared
    AssertWatch watch;
    // Four calls follow, and each must stop at the cleared tag with one assertion. Copy and the
    // append in particular must not write through a buffer that has already been released.
    EXPECT_EQ(s->GetLength(), 0);
    s->Copy("xyz");
    *s += "more";
    EXPECT_EQ(s->DeleteMid(0, 1), -1);
    EXPECT_EQ(watch.Count(), 4);
}
