// CxString: the library's string.
//
// A heap buffer of 8-bit characters with a 16-bit length and a 15-bit buffer size, or a
// buffer that the caller owns (bit 15 of the size). The text is kept terminated by a zero
// byte at all times, so the buffer can go to any function that expects a C string. A
// string without buffer (the usual empty string) converts to a null pointer.
//
// Limits: a buffer holds at most 32767 bytes, so a text is at most 32766 characters. An
// operation whose result would not fit is refused (asserted) and leaves the string as it
// was; a growth that cannot get memory logs "CxString::AllocBuffer() failed" and keeps the
// old text.
#ifndef CXSTRING_H
#define CXSTRING_H

#include "zylcore.h"

class CxString : public CxObject {
public:
    enum : unsigned short {
        CALLER_OWNED = 0x8000,   // bit 15 of m_nBufferSize: the buffer is the caller's
        SIZE_MASK = 0x7FFF,      // bits 0-14: the buffer size in bytes, terminator included
    };
    enum {
        MAX_BUFFER = 32767,      // bytes in the largest buffer
        MAX_ALLOC = 32766,       // largest AllocBuffer request (characters)
        MAX_LENGTH = 32766,      // longest text
        GROW_STEP = 20,          // least growth of an append
        FORMAT_AREA = 256,       // work area of Format
    };

    CxString();
    explicit CxString(int size);
    CxString(const char* text);
    CxString(const CxString& other);
    CxString(char* buffer, int size);   // adopts a caller-owned buffer of `size` bytes
    CxString(char c, int count);
    virtual ~CxString();

    // Queries.
    int GetLength() const;
    int IsEmpty() const;
    // Whether the string holds all of `text`: a copy that could not get its memory keeps
    // less, and must not pass for a shorter (or an empty) text.
    int Holds(const char* text) const;
    int GetBufferSize() const;          // the capacity (bits 0-14)
    int IsCallerOwned() const;          // bit 15
    operator const char*() const;       // null for a string without a buffer
    operator char*();
    const char* Text() const;           // never null: "" for a string without a buffer
    char GetAt(int i) const;
    char operator[](int i) const;
    char GetLastChar() const;
    int Hash() const;

    // Assignment and concatenation.
    void Copy(const char* text);
    CxString& operator=(const char* text);
    CxString& operator=(const CxString& other);
    CxString& operator=(char c);
    CxString& operator+=(const char* text);
    CxString& operator+=(char c);
    CxString& operator+=(const CxString& other);

    // Comparison: negative, 0 or positive; -1 for a string without buffer.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    int Collate(const char* text) const;

    // Substrings. Left(n) is the part before index n, Right(n) the part from index n on.
    CxString Mid(int first, int count) const;
    CxString Mid(int first) const;
    void Mid(int first, int count, CxString* out) const;
    void Mid(int first, CxString* out) const;
    CxString Left(int n) const;
    void Left(int n, CxString* out) const;
    CxString Right(int n) const;
    void Right(int n, CxString* out) const;
    CxString SpanIncluding(const char* set) const;
    CxString SpanExcluding(const char* set) const;
    int DeleteMid(int index, int count);
    int DeleteLeft(int n);
    int DeleteRight(int n);

    // Searching: an index into the string, or -1.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int FindI(const char* text, int start = 0) const;
    int FindOneOf(const char* set, int start = 0) const;
    int ReverseFind(char c) const;
    int FindNumOccurrences(const char* text) const;

    // Changing characters.
    void SetAt(int i, char c);
    void ReplaceCharAt(int i, char c);
    void ReplaceChar(char oldChar, char newChar);
    void ReplaceStr(const char* oldText, const char* newText);
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Buffer access. The length only shrinks through ReleaseBuffer: text written into the
    // buffer directly is not counted until an operation recounts it.
    char* GetBuffer();
    const char* GetBuffer() const;
    void ReleaseBuffer(int n);
    void FreeExtra();
    void GrowTo(int size);
    void Free();

    // Concatenation helpers for the free operators.
    friend CxString operator+(const CxString& a, const CxString& b);
    friend CxString operator+(const CxString& a, const char* b);
    friend CxString operator+(const char* a, const CxString& b);
    friend CxString operator+(const CxString& a, char b);
    friend CxString operator+(char a, const CxString& b);

protected:
    void Init();
    void AllocBuffer(int n);
    void AllocCopy(CxString& dest, int copyLen, int copyIndex, int extraLen) const;
    void ConcatCopy(int len1, const char* p1, int len2, const char* p2, int size);
    void ConcatInPlace(int n, const char* p);
    static void SafeDelete(char* p);
    static int SafeStrlen(const char* p);

    int Capacity() const { return m_nBufferSize & SIZE_MASK; }
    // A new owned, zero-filled buffer of n + 1 bytes holding `keep` characters of the old
    // text; the old buffer is released only when the new one was had. False on failure
    // (the string is unchanged then).
    bool Regrow(int n, int keep);

    char* m_pszData;
    unsigned short m_nLength;
    unsigned short m_nBufferSize;
};

// Comparisons of two strings; a string without buffer counts as the empty text.
int operator==(const CxString& a, const CxString& b);
int operator!=(const CxString& a, const CxString& b);
int operator<(const CxString& a, const CxString& b);
int operator==(const CxString& a, const char* b);
int operator!=(const CxString& a, const char* b);
int operator==(const char* a, const CxString& b);
int operator!=(const char* a, const CxString& b);

#endif
