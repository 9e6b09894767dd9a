#pragma once
// What the cluster tests share: the object system as the player starts it, and the console lines
// written while a capture lives.
#include "Foundation/Log/Log.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstdio>
#include <string>
#include <unistd.h>

inline void SetUpClusterObjectSystem()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
}

// Redirects the standard output (where console lines go) into a temporary file.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        std::fflush(stdout);
        m_File = std::tmpfile();
        m_Saved = dup(1);
        dup2(fileno(m_File), 1);
    }
    ~ConsoleCapture() { Finish(); }
    std::string Finish()
    {
        if (m_Saved < 0)
            return m_Text;
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
        m_Saved = -1;
        std::rewind(m_File);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
            m_Text.append(buffer, n);
        std::fclose(m_File);
        return m_Text;
    }

private:
    FILE* m_File = nullptr;
    int m_Saved = -1;
    std::string m_Text;
};
