// CxArray<T>: an array whose size is set explicitly and whose accesses assert the index;
// CxArray2D<T>: two counts and a data block.
//
// An index outside the array is asserted; reads then return a default-constructed
// element and writes change nothing.
#ifndef CXARRAY_H
#define CXARRAY_H

#include "zylcore.h"

template <class T>
class CxArray {
public:
    CxArray() : m_lSize(0), m_pData(nullptr) {}
    virtual ~CxArray() { RemoveAll(); }

    // Drops the old elements and allocates `n` new ones (not initialised for plain types).
    // ERR_MEMORY when the memory cannot be had (the array stays empty).
    ERROR_CODE SetSize(long n)
    {
        RemoveAll();
        if (!ZYL_CHECK(n >= 0))
            return ERR_INVARG;
        if (n == 0)
            return ERR_NONE;
        m_pData = ZYL_NEW T[(size_t)n];
        if (!m_pData)
            return ERR_MEMORY;
        m_lSize = n;
        return ERR_NONE;
    }
    T GetAt(long i) const
    {
        if (!ZYL_CHECK(m_pData != nullptr && i >= 0 && i < m_lSize))
            return T();
        return m_pData[i];
    }
    T operator[](long i) const { return GetAt(i); }
    void SetAt(long i, const T& value)
    {
        if (!ZYL_CHECK(m_pData != nullptr && i >= 0 && i < m_lSize))
            return;
        m_pData[i] = value;
    }
    void SetAll(const T& value)
    {
        for (long i = 0; m_pData && i < m_lSize; ++i)
            m_pData[i] = value;
    }
    void RemoveAll()
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_lSize = 0;
    }
    long GetSize() const { return m_lSize; }

private:
    CxArray(const CxArray&) = delete;
    CxArray& operator=(const CxArray&) = delete;

    long m_lSize;
    T* m_pData;
};

template <class T>
class CxArray2D {
public:
    CxArray2D() : m_lWidth(0), m_lHeight(0), m_pData(nullptr) {}
    virtual ~CxArray2D() { RemoveAll(); }

    // `width` x `height` elements, row after row; ERR_MEMORY leaves the array empty.
    ERROR_CODE SetSize(long width, long height)
    {
        RemoveAll();
        if (!ZYL_CHECK(width >= 0 && height >= 0))
            return ERR_INVARG;
        if (width == 0 || height == 0)
            return ERR_NONE;
        if (!ZYL_CHECK((unsigned long long)width * (unsigned long long)height <= 0x7FFFFFFFull))
            return ERR_INVARG;
        m_pData = ZYL_NEW T[(size_t)width * (size_t)height];
        if (!m_pData)
            return ERR_MEMORY;
        m_lWidth = width;
        m_lHeight = height;
        return ERR_NONE;
    }
    T GetAt(long x, long y) const
    {
        if (!ZYL_CHECK(m_pData != nullptr && x >= 0 && x < m_lWidth && y >= 0 && y < m_lHeight))
            return T();
        return m_pData[(size_t)y * (size_t)m_lWidth + (size_t)x];
    }
    void SetAt(long x, long y, const T& value)
    {
        if (!ZYL_CHECK(m_pData != nullptr && x >= 0 && x < m_lWidth && y >= 0 && y < m_lHeight))
            return;
        m_pData[(size_t)y * (size_t)m_lWidth + (size_t)x] = value;
    }
    void RemoveAll()
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_lWidth = 0;
        m_lHeight = 0;
    }
    long GetWidth() const { return m_lWidth; }
    long GetHeight() const { return m_lHeight; }

private:
    CxArray2D(const CxArray2D&) = delete;
    CxArray2D& operator=(const CxArray2D&) = delete;

    long m_lWidth;
    long m_lHeight;
    T* m_pData;
};

#endif
