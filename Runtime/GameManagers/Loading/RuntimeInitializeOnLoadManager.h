#pragma once
// RuntimeInitializeOnLoadManager (manager slot 19, class 300): the static methods the game's
// scripts and the engine's assemblies mark to run when the game starts, before and after the
// first scene is awoken, in the recorded order.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/SerializeTraits.h"

#include <cstdint>
#include <vector>

class AwakeFromLoadQueue;

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
public:
    template<class T> using ManagerVector = std::vector<T, stl_allocator<T, kMemManager> >;

    struct ClassInfo
    {
        static const char* GetTypeString() { return "ClassInfo"; }
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        QorvaStr m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsQorvaClass = false;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_AssemblyNameIndex);
            TRANSFER(m_NamespaceIndex);
            transfer.Align();
            TRANSFER(m_ClassName);
            TRANSFER(m_NumOfMethods);
            TRANSFER(m_MethodIndex);
            transfer.Align();
            TRANSFER(m_IsQorvaClass);
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        static const char* GetTypeString() { return "ClassMethodInfo"; }
        int32_t m_ClassIndex = 0;
        QorvaStr m_MethodName;
        int32_t m_OrderNumber = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_ClassIndex);
            TRANSFER(m_MethodName);
            TRANSFER(m_OrderNumber);
            transfer.Align();
        }
    };

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Registers the two scene-awake callbacks (lists 5 and 6), and removes them again.
    static void InitializeClass();
    static void CleanupClass();

    // Runs the before- or after-lists (engine assemblies first) for modes 2 and 4.
    static void RunBeforeSceneAwake(int sceneHandle, AwakeFromLoadQueue& queue, int mode);
    static void RunAfterSceneAwake(int sceneHandle, AwakeFromLoadQueue& queue, int mode);
    // Runs one order array: each recorded method that a loaded assembly provides, as a static call.
    void RunMethods(const ManagerVector<uint32_t>& order) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    ManagerVector<QorvaStr> m_AssemblyNames;
    ManagerVector<QorvaStr> m_NamespaceNames;
    ManagerVector<ClassInfo> m_ClassInfos;
    ManagerVector<ClassMethodInfo> m_ClassMethodInfos;
    ManagerVector<uint32_t> m_BeforeQorvaMethodExecutionOrders;
    ManagerVector<uint32_t> m_AfterQorvaMethodExecutionOrders;
    ManagerVector<uint32_t> m_BeforeMethodExecutionOrders;
    ManagerVector<uint32_t> m_AfterMethodExecutionOrders;
};

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeQorvaMethodExecutionOrders);
    TRANSFER(m_AfterQorvaMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
    transfer.Align();
}

// What running the methods needs of the managed runtime host; without it no method runs.
struct RuntimeInitializeScriptingFunctions
{
    // The class, or null when no loaded assembly provides it.
    void* (*findClass)(const char* assemblyName, const char* namespaceName, const char* className);
    // A method of the class by name with any number of parameters, or null.
    void* (*findMethod)(void* klass, const char* methodName);
    // Calls a static method without arguments; a managed exception is handled (and logged) there.
    void (*invokeStatic)(void* method);
};
void SetRuntimeInitializeScriptingFunctions(const RuntimeInitializeScriptingFunctions* functions);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreRuntimeInitializeScriptingFunctionsInstalled();
