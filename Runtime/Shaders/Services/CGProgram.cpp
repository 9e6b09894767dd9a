/*
 * Defines the CGProgram class and registers it, with a callback that sets up its transfer
 * redirects.
 */
#include "Shaders/Services/CGProgram.h"

#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(CGProgram, "CGProgram", false, false)

void RegisterCGProgramClass()
{
    RegisterInitializeClassCallback(kClassIDCGProgram, &CGProgram::RegisterClassA, [] { RegisterTransferRedirects<CGProgram>(); },
                                    nullptr, nullptr);
}
