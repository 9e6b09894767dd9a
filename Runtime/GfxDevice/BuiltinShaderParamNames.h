#pragma once

// Names of the shader parameters that the device feeds itself, in four kinds (vectors, matrices,
// texture environments, per-instance matrices): each kind a sorted table of names and aliases
// searched by binary search, byte for byte. A property id of a built-in carries its kind in the
// top two bits and its index below.

enum
{
    kShaderInstanceMatrixCount = 6,
    kShaderVecCount = 123,
    kShaderMatCount = 19,
    kShaderTexEnvCount = 25
};

// Tags of built-in parameters inside shader property ids (top two bits).
enum
{
    kShaderPropBuiltinVectorTag = 0x40000000,
    kShaderPropBuiltinMatrixTag = (int)0x80000000,
    kShaderPropBuiltinTexEnvTag = (int)0xC0000000,
    kShaderPropBuiltinTagMask = (int)0xC0000000
};

void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// True and the index when the name (or one of its aliases) is a built-in of that kind;
// outIndex may be null. Names are compared byte for byte.
bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex);
bool FindBuiltinVectorParam(const char* name, int* outIndex);
bool FindBuiltinMatrixParam(const char* name, int* outIndex);
bool FindBuiltinTexEnvParam(const char* name, int* outIndex);

// Primary names by index (no aliases).
const char* GetBuiltinInstanceMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);

int GetBuiltinVectorParamArraySize(int index);
int GetBuiltinMatrixParamArraySize(int index);
