/*
 * Implements a zero-terminated string that keeps its length and buffer size in 16-bit fields, with
 * a flag in the size marking a buffer that belongs to the caller. Assignment goes through Copy,
 * appending through ConcatInPlace, joining through ConcatCopy and substrings through Mid and
 * AllocCopy; new buffers are zero-filled and hold one byte more than asked for. A string may have
 * no buffer at all, which counts as empty text, so methods test the pointer before they use it.
 * Code that writes characters must keep the stored length and the terminator in step.
 */
#include "cxstring.h"
#include "zylstr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {


// Letters are folded to lower case and compared as unsigned bytes, so the order does not depend on
// whether char is signed. "abc" against "ABD" stops at 'c' (99) and 'd' (100) and gives -1; a text
// that is the start of the other sorts first, because its terminator is the smaller byte.
int CompareNoCaseText(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)ZylLowerAscii(*a);
        unsigned char y = (unsigned char)ZylLowerAscii(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

} // namespace

// Construction.

CxString::CxString() { Init(); }

// Reserves room for `size` characters plus the terminator; the text is empty either way, and size
// 0 leaves the string without a buffer.
CxString::CxString(int size)
{
    Init();
    if (size != 0)
        AllocBuffer(size);      // asserts a negative size
}

CxString::CxString(const char* text)
{
    Init();
    Copy(text);
}

// Makes its own copy of the text, so the two strings share no buffer, even when the other one
// works in a caller's buffer.
CxString::CxString(const CxString& other) : CxObject()
{
    Init();
    Copy(other.m_pszData);
}

// Works directly in the caller's buffer, which must outlive this string or its use of that buffer.
// On a refused argument the string stays empty and the buffer is not touched.
CxString::CxString(char* buffer, int size)
{
    Init();
    if (!ZYL_CHECK(buffer != nullptr && size > 0) || !ZYL_CHECK(size < 32768))
        return;
    // Guarantees that strlen stops inside the buffer: with size 16, index 15 becomes zero and at
    // most 15 characters of existing text are taken over.
    buffer[size - 1] = 0;
    m_pszData = buffer;
    m_nLength = (unsigned short)std::strlen(buffer);
    m_nBufferSize = (unsigned short)(size | CALLER_OWNED);
}

CxString::CxString(char c, int count)
{
    Init();
    if (!ZYL_CHECK(count >= 1) || !ZYL_CHECK(count <= MAX_LENGTH))
        return;
    // Room for one character more, except at the limit, where the largest buffer holds
    // the text and its terminator.
    AllocBuffer(count + 1 <= MAX_ALLOC ? count + 1 : count);
    if (!m_pszData)
        return;
    std::memset(m_pszData, c, (size_t)count);
    m_nLength = (unsigned short)count;
    m_pszData[count] = 0;
}

CxString::~CxString() { Free(); }

// Has to run first in a constructor: Copy and AllocBuffer read these fields, and Free would
// otherwise delete through an unset pointer.
void CxString::Init()
{
    m_pszData = nullptr;
    m_nLength = 0;
    m_nBufferSize = 0;
}

// Buffer management.

void CxString::SafeDelete(char* p)
{
    if (p)
        delete[] p;
}

int CxString::SafeStrlen(const char* p) { return p ? (int)std::strlen(p) : 0; }

// Leaves the string empty and without a buffer. A caller's buffer is only let go, not deleted.
void CxString::Free()
{
    ZYL_VALIDATE_VOID();
    if (m_pszData && !(m_nBufferSize & CALLER_OWNED))
        SafeDelete(m_pszData);
    m_pszData = nullptr;
    m_nLength = 0;
    // The capacity drops to 0 but the ownership flag stays; the next successful allocation
    // overwrites the whole field and so clears it.
    m_nBufferSize &= CALLER_OWNED;
}

// Discards the current text, so a caller that still needs it must use Regrow or copy it first. A
// refused size leaves the string as it was, but a failed allocation leaves it empty, since the old
// buffer is already gone.
void CxString::AllocBuffer(int n)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(n >= 0 && n < MAX_BUFFER && !(n & CALLER_OWNED)))
        return;
    Free();
    if (n == 0)
        return;
    char* p = ZYL_NEW char[(size_t)n + 1];
    if (!p) {
        ZYL_LOG_ERROR("CxString::AllocBuffer() failed");
        return;
    }
    std::memset(p, 0, (size_t)n + 1);
    m_pszData = p;
    m_nLength = 0;
    // The stored size counts the terminator: a request for 10 characters is recorded as 11.
    m_nBufferSize = (unsigned short)(n + 1);
}

// Moves the first `keep` characters to a new buffer for n characters. The old buffer is released
// only after the new one exists, so a false result means the text is unchanged. With keep at most
// n, at least one of the n + 1 zeroed bytes is left as terminator.
bool CxString::Regrow(int n, int keep)
{
    if (!ZYL_CHECK(n > 0 && n < MAX_BUFFER) || keep < 0 || keep > n)
        return false;
    char* p = ZYL_NEW char[(size_t)n + 1];
    if (!p) {
        ZYL_LOG_ERROR("CxString::AllocBuffer() failed");
        return false;
    }
    std::memset(p, 0, (size_t)n + 1);
    if (keep > 0 && m_pszData)
        std::memcpy(p, m_pszData, (size_t)keep);
    if (m_pszData && !(m_nBufferSize & CALLER_OWNED))
        SafeDelete(m_pszData);
    m_pszData = p;
    m_nLength = (unsigned short)keep;
    m_nBufferSize = (unsigned short)(n + 1);
    return true;
}

// Copies copyLen characters from copyIndex into dest and leaves room for extraLen more. dest must
// not be this string, because its buffer is freed before the characters are read; Mid uses a
// temporary for that case.
void CxString::AllocCopy(CxString& dest, int copyLen, int copyIndex, int extraLen) const
{
    ZYL_VALIDATE_VOID();
    int total = copyLen + extraLen;
    if (total == 0) {
        dest.Free();
        return;
    }
    if (!ZYL_CHECK(copyLen >= 0 && extraLen >= 0 && copyIndex >= 0 && copyIndex + copyLen <= m_nLength))
        return;
    dest.AllocBuffer(total);
    if (dest.m_pszData && dest.Capacity() > total && copyLen > 0) {
        std::memcpy(dest.m_pszData, m_pszData + copyIndex, (size_t)copyLen);
        dest.m_nLength = (unsigned short)copyLen;
    }
}

// Sets the string to p1 followed by p2; size 0 means room for exactly the two. Neither source may
// lie in this string's buffer, which AllocBuffer frees first; the + operators therefore call it on
// a new local string, which stays empty if the sum is too long.
void CxString::ConcatCopy(int len1, const char* p1, int len2, const char* p2, int size)
{
    ZYL_VALIDATE_VOID();
    if (len1 < 0 || len2 < 0)
        return;
    int need = size ? size : len1 + len2;
    if (!ZYL_CHECK(need >= len1 + len2 && need <= MAX_ALLOC))
        return;
    AllocBuffer(need);
    if (!m_pszData || Capacity() <= len1 + len2)
        return;
    if (len1 > 0 && p1)
        std::memcpy(m_pszData, p1, (size_t)len1);
    if (len2 > 0 && p2)
        std::memcpy(m_pszData + len1, p2, (size_t)len2);
    m_nLength = (unsigned short)(len1 + len2);
    m_pszData[m_nLength] = 0;
}

// Appends n characters, counted rather than searched for a terminator, because when a string is
// appended to itself the first copied byte overwrites the terminator of the source.
void CxString::ConcatInPlace(int n, const char* p)
{
    ZYL_VALIDATE_VOID();
    if (n < 1 || !p)
        return;
    const int len = m_nLength;
    if (!ZYL_CHECK(len + n <= MAX_LENGTH))
        return;                 // the result would not fit: the string stays as it was
    // Strictly less, to leave a byte for the terminator: with length 10 and capacity 16, 5 more
    // characters fit and 6 do not.
    if (len + n < Capacity()) {
        std::memmove(m_pszData + len, p, (size_t)n);
    } else {
        // Grows by at least GROW_STEP, so a run of short appends does not allocate each time.
        int step = n > GROW_STEP ? n : GROW_STEP;
        int size = len + step;
        if (size > MAX_ALLOC)
            size = MAX_ALLOC;
        // The source may lie in the old buffer: it stays alive until the copy is made.
        char* fresh = ZYL_NEW char[(size_t)size + 1];
        if (!fresh) {
            ZYL_LOG_ERROR("CxString::AllocBuffer() failed");
            return;
        }
        std::memset(fresh, 0, (size_t)size + 1);
        if (len > 0)
            std::memcpy(fresh, m_pszData, (size_t)len);
        std::memcpy(fresh + len, p, (size_t)n);
        if (m_pszData && !(m_nBufferSize & CALLER_OWNED))
            SafeDelete(m_pszData);
        m_pszData = fresh;
        m_nBufferSize = (unsigned short)(size + 1);
    }
    m_nLength = (unsigned short)(len + n);
    ZYL_ASSERT(m_nLength < Capacity());
    m_pszData[m_nLength] = 0;
}

// Queries.

int CxString::GetLength() const
{
    ZYL_VALIDATE_RET(0);
    return m_nLength;
}

int CxString::IsEmpty() const
{
    ZYL_VALIDATE_RET(1);
    return m_nLength == 0;
}

// Compares lengths only, not characters: a string containing "abc" also gives true for "xyz". Null
// counts as length 0.
int CxString::Holds(const char* text) const
{
    ZYL_VALIDATE_RET(0);
    return (size_t)m_nLength == (text ? std::strlen(text) : 0);
}

int CxString::GetBufferSize() const
{
    ZYL_VALIDATE_RET(0);
    return Capacity();
}

int CxString::IsCallerOwned() const
{
    ZYL_VALIDATE_RET(0);
    return (m_nBufferSize & CALLER_OWNED) != 0;
}

// Gives null for a string without a buffer; Text() gives "" in that case and suits functions that
// need a real string.
CxString::operator const char*() const
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pszData;
}

const char* CxString::Text() const
{
    ZYL_VALIDATE_RET("");
    return m_pszData ? m_pszData : "";
}

CxString::operator char*()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pszData;
}

char CxString::GetAt(int i) const
{
    ZYL_VALIDATE_RET(0);
    if (!ZYL_CHECK(i >= 0))
        return 0;
    // An index equal to the length passes and reads the terminator; anything beyond gives 0
    // without an assertion.
    if (i > m_nLength)
        return 0;
    if (!ZYL_CHECK(m_pszData != nullptr))
        return 0;
    return m_pszData[i];
}

char CxString::operator[](int i) const { return GetAt(i); }

char CxString::GetLastChar() const
{
    ZYL_VALIDATE_RET(0);
    if (!m_pszData || m_nLength == 0)
        return 0;
    return m_pszData[m_nLength - 1];
}

// Adds up the upper-cased characters, so strings differing only in ASCII case get the same value:
// "ab" gives 65 + 66 = 131. "BA" gives 131 too, so equal hashes do not mean equal strings, and
// bytes above 127 count as negative and can make the sum negative.
int CxString::Hash() const
{
    ZYL_VALIDATE_RET(0);
    int sum = 0;
    for (int i = 0; m_pszData && i < m_nLength; ++i)
        sum += (signed char)ZylUpperAscii(m_pszData[i]);
    return sum;
}

// Assignment and concatenation.

void CxString::Copy(const char* text)
{
    ZYL_VALIDATE_VOID();
    // Assigning the string's own buffer to itself must stop here, since the clearing below would
    // wipe the source.
    if (text && text == m_pszData)
        return;
    size_t len = text ? std::strlen(text) : 0;
    if (!ZYL_CHECK(len <= (size_t)MAX_LENGTH))
        return;                 // does not fit: the string stays as it was
    const int L = (int)len;
    // The text may lie inside this string's own buffer (past its start).
    const bool inside = text && m_pszData && text > m_pszData && text < m_pszData + Capacity();
    if (Capacity() > 0 && !inside) {
        m_pszData[0] = 0;
        m_nLength = 0;
    }
    // Null empties the string but keeps its buffer for later use.
    if (!text) {
        if (Capacity() > 0) {
            m_pszData[0] = 0;
            m_nLength = 0;
        }
        return;
    }
    // Text inside this buffer does not get here, as it is shorter than the capacity, so
    // AllocBuffer cannot free the source. A caller's buffer that is too small is given up for an
    // allocated one.
    if (Capacity() <= L) {
        AllocBuffer(L + 1 <= MAX_ALLOC ? L + 1 : L);
        if (!m_pszData || Capacity() <= L)
            return;
    }
    // memmove, because the ranges can overlap: assigning "hello" its own tail from index 2 shifts
    // "llo" down to the start.
    std::memmove(m_pszData, text, (size_t)L);
    m_pszData[L] = 0;
    m_nLength = (unsigned short)L;
}

CxString& CxString::operator=(const char* text)
{
    Copy(text);
    return *this;
}

CxString& CxString::operator=(const CxString& other)
{
    if (&other != this)
        Copy(other.m_pszData);
    return *this;
}

CxString& CxString::operator=(char c)
{
    // Going through a small text means that a zero character gives an empty string.
    char text[4];
    std::snprintf(text, sizeof(text), "%c", c);
    Copy(text);
    return *this;
}

CxString& CxString::operator+=(const char* text)
{
    ConcatInPlace(SafeStrlen(text), text);
    return *this;
}

CxString& CxString::operator+=(char c)
{
    ConcatInPlace(1, &c);
    return *this;
}

CxString& CxString::operator+=(const CxString& other)
{
    // Appending a string to itself works: the length is passed by value before it changes.
    ConcatInPlace(other.m_nLength, other.m_pszData);
    return *this;
}

CxString operator+(const CxString& a, const CxString& b)
{
    CxString s;
    s.ConcatCopy(a.m_nLength, a.m_pszData, b.m_nLength, b.m_pszData, 0);
    return s;
}

CxString operator+(const CxString& a, const char* b)
{
    CxString s;
    s.ConcatCopy(a.m_nLength, a.m_pszData, CxString::SafeStrlen(b), b, 0);
    return s;
}

CxString operator+(const char* a, const CxString& b)
{
    CxString s;
    s.ConcatCopy(CxString::SafeStrlen(a), a, b.m_nLength, b.m_pszData, 0);
    return s;
}

CxString operator+(const CxString& a, char b)
{
    CxString s;
    s.ConcatCopy(a.m_nLength, a.m_pszData, 1, &b, 0);
    return s;
}

CxString operator+(char a, const CxString& b)
{
    CxString s;
    s.ConcatCopy(1, &a, b.m_nLength, b.m_pszData, 0);
    return s;
}

// These operators compare through Text() and treat null as "", so a string without a buffer equals
// both "" and null. Compare differs there.
int operator==(const CxString& a, const CxString& b) { return std::strcmp(a.Text(), b.Text()) == 0; }
int operator!=(const CxString& a, const CxString& b) { return std::strcmp(a.Text(), b.Text()) != 0; }
int operator<(const CxString& a, const CxString& b) { return std::strcmp(a.Text(), b.Text()) < 0; }
int operator==(const CxString& a, const char* b) { return std::strcmp(a.Text(), b ? b : "") == 0; }
int operator!=(const CxString& a, const char* b) { return std::strcmp(a.Text(), b ? b : "") != 0; }
int operator==(const char* a, const CxString& b) { return std::strcmp(a ? a : "", b.Text()) == 0; }
int operator!=(const char* a, const CxString& b) { return std::strcmp(a ? a : "", b.Text()) != 0; }

// Comparison.

int CxString::Compare(const char* text) const
{
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(text != nullptr))
        text = "";
    // Without a buffer the result is -1 even against "", so 0 cannot be relied on as a test for
    // two empty texts.
    if (!m_pszData)
        return -1;
    return std::strcmp(m_pszData, text);
}

int CxString::CompareNoCase(const char* text) const
{
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(text != nullptr))
        text = "";
    if (!m_pszData)
        return -1;
    return CompareNoCaseText(m_pszData, text);
}

int CxString::Collate(const char* text) const
{
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(text != nullptr))
        text = "";
    if (!m_pszData)
        return -1;
    // The order follows the collation locale in force, so it can differ from that of Compare.
    return std::strcoll(m_pszData, text);
}

// Substrings.

CxString CxString::Mid(int first, int count) const
{
    CxString out;
    Mid(first, count, &out);
    return out;
}

CxString CxString::Mid(int first) const
{
    CxString out;
    Mid(first, &out);
    return out;
}

void CxString::Mid(int first, int count, CxString* out) const
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(out != nullptr) || !ZYL_CHECK(first >= 0 && count >= 0))
        return;
    // AllocCopy would free the source before reading it, so the part is built in a temporary
    // first.
    if (out == this) {
        CxString tmp;
        Mid(first, count, &tmp);
        *out = tmp;
        return;
    }
    if (first >= m_nLength) {
        out->Free();
        return;
    }
    // Cuts the count to what is there: in a text of 5, first 3 and count 10 give 2 characters.
    // Subtracting avoids the overflow that first + count could have.
    if (count > m_nLength - first)
        count = m_nLength - first;
    AllocCopy(*out, count, first, 0);
}

void CxString::Mid(int first, CxString* out) const
{
    ZYL_VALIDATE_VOID();
    // A start past the end passes count 0, not a negative one that would be asserted: with length
    // 5 and first 8 the difference would be -3.
    Mid(first, first < m_nLength ? m_nLength - first : 0, out);
}

CxString CxString::Left(int n) const
{
    CxString out;
    Left(n, &out);
    return out;
}

void CxString::Left(int n, CxString* out) const
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(out != nullptr) || !ZYL_CHECK(n >= 0))
        return;
    Mid(0, n < m_nLength ? n : m_nLength, out);
}

CxString CxString::Right(int n) const
{
    CxString out;
    Right(n, &out);
    return out;
}

void CxString::Right(int n, CxString* out) const
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(out != nullptr) || !ZYL_CHECK(n >= 0))
        return;
    int from = n < m_nLength ? n : m_nLength;
    Mid(from, m_nLength - from, out);
    ZYL_ASSERT(SafeStrlen(out->m_pszData) == out->m_nLength);
}

CxString CxString::SpanIncluding(const char* set) const
{
    ZYL_VALIDATE_RET(CxString());
    if (!ZYL_CHECK(set != nullptr) || !m_pszData)
        return CxString();
    // strspn measures the leading run made up of characters from the set: "123abc" with
    // "0123456789" gives 3, hence "123".
    return Left((int)std::strspn(m_pszData, set));
}

CxString CxString::SpanExcluding(const char* set) const
{
    ZYL_VALIDATE_RET(CxString());
    if (!ZYL_CHECK(set != nullptr) || !m_pszData)
        return CxString();
    // Stops before the first character from the set, so "key=value" with "=" gives "key"; with no
    // such character the whole text is returned.
    return Left((int)std::strcspn(m_pszData, set));
}

// Returns the number of characters removed, or -1 if the index is outside the text. A negative or
// too large count removes everything from index on.
int CxString::DeleteMid(int index, int count)
{
    ZYL_VALIDATE_RET(-1);
    if (index < 0 || index >= m_nLength || !m_pszData)
        return -1;
    int avail = m_nLength - index;
    if (count < 0 || count > avail)
        count = avail;
    // The extra byte carries the terminator along. Removing 2 at index 1 of "abcdef" moves 5 - 2 +
    // 1 = 4 bytes and leaves "adef".
    std::memmove(m_pszData + index, m_pszData + index + count, (size_t)(avail - count) + 1);
    m_nLength = (unsigned short)(m_nLength - count);
    return count;
}

int CxString::DeleteLeft(int n) { return DeleteMid(0, n); }

int CxString::DeleteRight(int n)
{
    ZYL_VALIDATE_RET(-1);
    // An n above the length makes the index negative and 0 puts it at the end; both give -1 and
    // remove nothing, whereas DeleteLeft cuts a large n down to the length.
    return DeleteMid(m_nLength - n, n);
}

// Searching.

int CxString::Find(char c, int start) const
{
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(start >= 0 && start < m_nLength) || !m_pszData)
        return -1;
    // The search covers only the counted characters, so looking for a zero does not find the
    // terminator as ReverseFind does.
    const void* p = std::memchr(m_pszData + start, c, (size_t)(m_nLength - start));
    return p ? (int)((const char*)p - m_pszData) : -1;
}

int CxString::Find(const char* text, int start) const
{
    // Logged ahead of the validation, so that the log also names the text being looked for.
    if (GetValidObjectTag() != VALID_TAG)
        ZYL_LOG_ERROR("CxString::Find(%s)", text ? text : "");
    ZYL_VALIDATE_RET(-1);
    // A start equal to the length is accepted here, unlike in the other searches, so an empty text
    // can be found at the very end.
    if (!ZYL_CHECK(text != nullptr) || !ZYL_CHECK(start >= 0 && start <= m_nLength) || !m_pszData)
        return -1;
    const char* p = std::strstr(m_pszData + start, text);
    return p ? (int)(p - m_pszData) : -1;
}

int CxString::FindI(const char* text, int start) const
{
    if (GetValidObjectTag() != VALID_TAG)
        ZYL_LOG_ERROR("CxString::FindI(%s)", text ? text : "");
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(text != nullptr) || !ZYL_CHECK(start >= 0 && start < m_nLength) || !m_pszData)
        return -1;
    const char* p = ZylStrStrI(m_pszData + start, text);
    return p ? (int)(p - m_pszData) : -1;
}

int CxString::FindOneOf(const char* set, int start) const
{
    ZYL_VALIDATE_RET(-1);
    if (!ZYL_CHECK(set != nullptr) || !ZYL_CHECK(start >= 0 && start < m_nLength) || !m_pszData)
        return -1;
    const char* p = std::strpbrk(m_pszData + start, set);
    return p ? (int)(p - m_pszData) : -1;
}

int CxString::ReverseFind(char c) const
{
    ZYL_VALIDATE_RET(-1);
    if (!c)
        return m_nLength;  // the terminator (a string without buffer is the empty text)
    if (!m_pszData)
        return -1;
    for (int i = m_nLength - 1; i >= 0; --i) {
        if (m_pszData[i] == c)
            return i;
    }
    return -1;
}

int CxString::FindNumOccurrences(const char* text) const
{
    ZYL_VALIDATE_RET(0);
    if (!ZYL_CHECK(text != nullptr && *text != 0))
        return 0;
    if (!m_pszData)
        return 0;
    int n = 0;
    // Advances one character past each match, so overlapping ones count: "aa" occurs twice in
    // "aaa". An empty text is refused above because it would also match at the terminator and
    // carry p beyond it.
    for (const char* p = m_pszData; (p = std::strstr(p, text)) != nullptr; ++p)
        ++n;
    return n;
}

// Changing characters.

void CxString::SetAt(int i, char c)
{
    ZYL_VALIDATE_VOID();
    if (m_pszData && i >= 0 && i < m_nLength)
        m_pszData[i] = c;
}

void CxString::ReplaceCharAt(int i, char c)
{
    ZYL_VALIDATE_VOID();
    // A zero is refused because it would end the text before the stored length.
    if (!ZYL_CHECK(i >= 0 && i < m_nLength && c != 0) || !m_pszData)
        return;
    m_pszData[i] = c;
}

void CxString::ReplaceChar(char oldChar, char newChar)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(oldChar != 0) || !m_pszData)
        return;
    for (int i = 0; i < m_nLength; ++i) {
        if (m_pszData[i] == oldChar) {
            m_pszData[i] = newChar;
            // Replacing by zero cuts the text at the first match: "a,b,c" with ',' becomes "a"
            // with length 1.
            if (!newChar) {
                m_nLength = (unsigned short)i;
                return;
            }
        }
    }
}

// Replaces in place, measuring the result beforehand only if it can get longer. Neither argument
// may point into this string, since growing frees the buffer and replacing rewrites it.
void CxString::ReplaceStr(const char* oldText, const char* newText)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(oldText != nullptr && newText != nullptr) || !m_pszData)
        return;
    const int lenOld = (int)std::strlen(oldText);
    const int lenNew = (int)std::strlen(newText);
    if (lenOld == 0 || std::strcmp(oldText, newText) == 0)
        return;
    if (lenNew > lenOld) {
        const size_t length = ZylReplacedLength(m_pszData, oldText, newText);
        // Each match would add characters, so an equal length means there is none. Replacing "-"
        // by "--" in "a-b-c" gives 7 and needs 8 bytes.
        if (length == m_nLength)
            return;
        if (!ZYL_CHECK(length <= (size_t)MAX_LENGTH))
            return;             // the result would not fit: nothing is replaced
        const long need = (long)length + 1;
        if (need > Capacity()) {
            // A result of the longest length just fits the largest buffer.
            GrowTo(need < MAX_BUFFER ? (int)need : (int)need - 1);
            if (Capacity() < need)
                return;         // no memory: nothing is replaced
        }
    }
    ZylReplaceString(m_pszData, oldText, newText);
    m_nLength = (unsigned short)std::strlen(m_pszData);
}

void CxString::MakeUpper()
{
    ZYL_VALIDATE_VOID();
    for (int i = 0; m_pszData && i < m_nLength; ++i)
        m_pszData[i] = ZylUpperAscii(m_pszData[i]);
}

void CxString::MakeLower()
{
    ZYL_VALIDATE_VOID();
    for (int i = 0; m_pszData && i < m_nLength; ++i)
        m_pszData[i] = ZylLowerAscii(m_pszData[i]);
}

void CxString::MakeReverse()
{
    ZYL_VALIDATE_VOID();
    if (!m_pszData)
        return;
    for (int i = 0, j = m_nLength - 1; i < j; ++i, --j) {
        char t = m_pszData[i];
        m_pszData[i] = m_pszData[j];
        m_pszData[j] = t;
    }
}

void CxString::Format(const char* format, ...)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(format != nullptr))
        return;
    // Formatting into a separate area lets the arguments include this string's own text; the old
    // buffer is freed only once the result is complete. A negative result leaves the string
    // unchanged.
    char work[FORMAT_AREA];
    va_list ap;
    va_start(ap, format);
    int n = ZylFormatInto(work, sizeof(work), format, ap);
    va_end(ap);
    if (n < 0)
        return;
    AllocBuffer(n);
    if (n == 0 || !m_pszData)
        return;
    std::memcpy(m_pszData, work, (size_t)n);
    m_pszData[n] = 0;
    m_nLength = (unsigned short)n;
}

// Buffer access.

char* CxString::GetBuffer()
{
    ZYL_VALIDATE_RET(nullptr);
    // Provides a writable buffer even for an empty string: one character and the terminator. Null
    // remains possible if memory runs out.
    if (!m_pszData)
        AllocBuffer(1);
    return m_pszData;
}

const char* CxString::GetBuffer() const
{
    ZYL_VALIDATE_RET("");
    return m_pszData ? m_pszData : "";
}

void CxString::ReleaseBuffer(int n)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(n >= 0) || !m_pszData)
        return;
    // The length can only go down: at length 5, n = 3 cuts to 3, while n = 9 keeps 5 and rewrites
    // the terminator there.
    if (n < m_nLength)
        m_nLength = (unsigned short)n;
    m_pszData[m_nLength] = 0;
}

void CxString::FreeExtra()
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(m_nLength <= Capacity()))
        return;
    if (m_pszData && m_nLength != Capacity()) {
        // A buffer of exactly length + 1 bytes.
        char* p = ZYL_NEW char[(size_t)m_nLength + 1];
        if (!p) {
            ZYL_LOG_ERROR("CxString::AllocBuffer() failed");
        } else {
            std::memcpy(p, m_pszData, m_nLength);
            p[m_nLength] = 0;
            // A caller's buffer is left alone; from here on the string owns its trimmed copy.
            if (!(m_nBufferSize & CALLER_OWNED))
                SafeDelete(m_pszData);
            m_pszData = p;
            m_nBufferSize = (unsigned short)(m_nLength + 1);
        }
    }
    if (ZYL_CHECK(m_pszData != nullptr))
        ZYL_ASSERT(m_pszData[m_nLength] == 0);
}

// Sets the room to `size` characters, which may also cut the text; 0 frees the buffer. If memory
// runs out, a non-empty text stays as it was.
void CxString::GrowTo(int size)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(size >= 0 && size < MAX_BUFFER))
        return;
    if (m_nLength == 0) {
        AllocBuffer(size);
        return;
    }
    if (size == 0) {
        Free();
        return;
    }
    // Keeps at most size - 1 characters: GrowTo(4) on "abcdef" leaves "abc" in a buffer of 5
    // bytes.
    int keep = m_nLength < size - 1 ? m_nLength : size - 1;
    if (Regrow(size, keep))
        m_nLength = (unsigned short)std::strlen(m_pszData);
}
