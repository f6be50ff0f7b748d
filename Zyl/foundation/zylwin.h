// The one place the library includes <windows.h>.
//
// Windows maps many API names to their A/W forms with macros (DeleteFile, GetObject,
// DrawText, ...). Those macros would rename the library's own members of the same name,
// so they are undefined here, right after <windows.h>; library code always calls the
// explicit ANSI forms (DeleteFileA, GetObjectA, DrawTextA, ...).
#ifndef ZYLWIN_H
#define ZYLWIN_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#undef CopyFile
#undef CreateDirectory
#undef CreateFont
#undef CreateMutex
#undef CreateWindow
#undef DeleteFile
#undef DrawText
#undef FindFirstFile
#undef FindNextFile
#undef GetCharWidth
#undef GetClassName
#undef GetComputerName
#undef GetCurrentDirectory
#undef GetFileAttributes
#undef GetMessage
#undef GetObject
#undef GetTempPath
#undef GetTextMetrics
#undef GetUserName
#undef GetWindowText
#undef LoadBitmap
#undef LoadCursor
#undef LoadIcon
#undef LoadString
#undef MessageBox
#undef MoveFile
#undef OutputDebugString
#undef PostMessage
#undef RemoveDirectory
#undef SendMessage
#undef SetCurrentDirectory
#undef SetWindowText
#undef StartDoc
#undef TextOut
#undef GetFreeSpace
#undef Yield
#undef PlaySound
#undef GetProfileString
#undef WriteProfileString
#undef GetProfileInt
#undef CreateDC
#undef GetVersionEx
#undef RegisterClass
#undef UnregisterClass
#undef DispatchMessage
#undef PeekMessage
#undef DefWindowProc
#undef CallWindowProc
#undef FindWindow
#undef GetWindowLong
#undef SetWindowLong
#undef GetClassLong
#undef SetClassLong
#undef LoadImage
#undef EnumFontFamiliesEx
#undef GetTextExtentPoint32
#undef GetModuleFileName
#undef GetModuleHandle
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef GetFullPathName
#undef GetDiskFreeSpace
#undef GetDiskFreeSpaceEx
#undef SetFileAttributes
#undef GetTempFileName
#undef GetDriveType
#undef GetVolumeInformation
#undef CreateFile
#undef CreateEvent
#undef OpenMutex
#undef GetCommandLine
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef ExpandEnvironmentStrings
#undef AddFontResource
#undef RemoveFontResource
#undef CreateFontIndirect
#undef GetTextFace
#undef EnumPrinters
#undef OpenPrinter
#undef GetDefaultPrinter
#undef PrintDlg
#undef FormatMessage
#undef lstrcpy
#undef lstrcat
#undef lstrlen
#undef lstrcmp
#undef lstrcmpi
#undef wsprintf
#undef CharUpper
#undef CharLower
#undef IsCharAlpha
#undef VkKeyScan
#undef MapVirtualKey
#undef GetKeyNameText
#undef TranslateAccelerator
#undef CreateAcceleratorTable
#undef LoadAccelerators
#undef LoadMenu
#undef AppendMenu
#undef InsertMenu
#undef ModifyMenu
#undef GetMenuString
#undef GetProp
#undef SetProp
#undef RemoveProp
#undef SendMessageTimeout
#undef PostThreadMessage
#undef RegisterWindowMessage
#undef SystemParametersInfo
#undef GetMonitorInfo
#undef EnumDisplaySettings
#undef ChangeDisplaySettings
#undef GetUserObjectInformation
#undef CreateDesktop
#undef OpenDesktop
#undef EnumDesktops
#undef CreateWindowStation
#undef OpenWindowStation
#undef GetStartupInfo
#undef CreateProcess
#undef GetShortPathName
#undef GetLongPathName
#undef SearchPath
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetPrivateProfileInt
#undef GetCurrentTime

// GDI resources held by one scope, released on every way out of it.

// A GDI object (bitmap, palette, brush ...): DeleteObject unless Release() gave it away.
template <class H>
class ZylGdiObject {
public:
    explicit ZylGdiObject(H h = nullptr) : m_h(h) {}
    ~ZylGdiObject()
    {
        if (m_h)
            DeleteObject((HGDIOBJ)m_h);
    }
    H Get() const { return m_h; }
    H Release()
    {
        H h = m_h;
        m_h = nullptr;
        return h;
    }
    explicit operator bool() const { return m_h != nullptr; }

private:
    ZylGdiObject(const ZylGdiObject&) = delete;
    ZylGdiObject& operator=(const ZylGdiObject&) = delete;
    H m_h;
};

// A window's device context (null window: the screen's), released at the end of the scope.
class ZylWindowDC {
public:
    ZylWindowDC() : m_hWnd(nullptr), m_hDC(nullptr) {}
    explicit ZylWindowDC(HWND window) : m_hWnd(window), m_hDC(GetDC(window)) {}
    ~ZylWindowDC() { Reset(); }
    HDC Acquire(HWND window)
    {
        Reset();
        m_hWnd = window;
        m_hDC = GetDC(window);
        return m_hDC;
    }
    void Reset()
    {
        if (m_hDC)
            ReleaseDC(m_hWnd, m_hDC);
        m_hDC = nullptr;
    }
    HDC Get() const { return m_hDC; }
    explicit operator bool() const { return m_hDC != nullptr; }

private:
    ZylWindowDC(const ZylWindowDC&) = delete;
    ZylWindowDC& operator=(const ZylWindowDC&) = delete;
    HWND m_hWnd;
    HDC m_hDC;
};

#endif
