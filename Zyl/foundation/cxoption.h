// CxOptions: one INI-style text file held in memory as a list of its lines.
//
// Settings are read and changed by section and key on the lines in memory; a change marks
// the object dirty, and Commit (which Close and the destructor call) writes the lines back
// in one piece.
//
// The file: lines end at a carriage return or a line feed, empty lines are dropped. A
// section header is a line beginning with "[name]" (letter case ignored); the entry of a
// key is the first line of the section that begins with the key (case ignored) followed
// by '=', a blank or tab, ';' or the end of the line (so "Speed" is not the entry
// "Speed_Max=9" nor "Speed.Min=1": '_', '.' and the other characters of a name continue
// the key). Reading, writing and deleting all find entries by this one rule. The value runs from the first '=' to the
// first ';' (or the end of the line), blanks kept. Lines beginning with ';' are comments.
// Nothing is trimmed.
#ifndef CXOPTION_H
#define CXOPTION_H

#include <cstdio>

#include "cxobject.h"
#include "cxerror.h"
#include "cxlist.h"
#include "cxstring.h"

// Declared for the case where this header is reached while cxstring.h is being read.
class CxString;

class CxOptions : public CxObject, public CxError {
public:
    enum {
        MAX_FILENAME = 256,   // path buffer
        MAX_SECTION = 254,    // section names are shorter than this
        MAX_ENTRY = 2048,     // written entry lines are shorter than this
        WORK_SIZE = 2050,     // the work string that entry lines are handled in
        NUMBER_SIZE = 20,     // the text buffer of the number forms
    };

    CxOptions();
    explicit CxOptions(const char* file);
    virtual ~CxOptions();

    // Closes the current file, then reads `file`. ERR_FFIND for a missing file (the list
    // stays empty, and a later write creates the file on Commit).
    ERROR_CODE Open(const char* file);
    ERROR_CODE LoadOptionFile();
    // Closes the current file, deletes `file` on disk and starts an empty one of that name.
    ERROR_CODE Create(const char* file);
    // Commit, then forget every line.
    void Close();
    void Release() { Close(); }
    // Writes the lines back when they changed: to a new file beside the old one, which then
    // takes its place. ERR_FOPEN when the file (or the new one) cannot be opened for
    // writing, ERR_FWRITE when the text cannot be written whole or put in the old one's
    // place; on either the old file is as it was and the object stays dirty.
    ERROR_CODE Commit();

    ERROR_CODE ReadSetting(const char* section, const char* key, char* out, const char* def,
                           unsigned long size);
    ERROR_CODE ReadSetting(const char* section, const char* key, long* out, long def);
    ERROR_CODE WriteSetting(const char* section, const char* key, const char* value);
    ERROR_CODE WriteSetting(const char* section, const char* key, long value);
    ERROR_CODE WriteSetting(const char* section, const char* key, int value)
    {
        return WriteSetting(section, key, (long)value);
    }
    ERROR_CODE DeleteSetting(const char* section, const char* key);
    ERROR_CODE DeleteAll();

    CxListNode<CxString>* FindSection(const char* section);
    CxListNode<CxString>* FindOption(const char* section, const char* key);

    // Section iteration: the whole header line (brackets included) into `out`.
    int GetFirstSection(CxString& out);
    int GetNextSection(CxString& out);
    int GetPrevSection(CxString& out);
    // Entry iteration within the current section (comment lines skipped).
    int GetFirstVar(CxString& out);
    int GetNextVar(CxString& out);
    int GetPrevVar(CxString& out);

    const char* GetFileName() const { return m_szFileName; }
    int IsDirty() const { return m_bDirty; }
    CxLinkedList<CxString>* GetOptionList() { return &m_cOptionList; }

protected:
    // One line of at most size - 1 characters without its line feed; false at the end.
    int ReadLine(FILE* file, char* buffer, long size);

    char m_szFileName[MAX_FILENAME];
    CxLinkedList<CxString> m_cOptionList;
    CxListNode<CxString>* m_pCurSection;
    CxListNode<CxString>* m_pCurVar;
    int m_bDirty;

private:
    // Set when the file exists but its lines could not be taken in: it is then never
    // written over, so nothing stored in it is lost.
    int m_bKeepFile;
};

// The application's own INI file while an application object lives (the application sets
// it), for the layers below the application that read one of its settings.
extern CxOptions* g_pAppOptions;

#endif
