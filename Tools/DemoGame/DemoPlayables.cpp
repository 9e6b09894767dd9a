/*
 * Makes the script asset on the first request and gives that same instance to the writer of the
 * scene object.
 */
#include "DemoPlayables.h"

#include "DemoKit.h"


namespace demoplayables
{
MonoScript* Script()
{
    static MonoScript* script = demokit::NewScript("DemoPlayables");
    return script;
}

bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID)
{
    return demokit::AddScriptObject(file, "Playables", *Script(), managerAssets, scriptLocalID, firstLocalID);
}
}  // namespace demoplayables
