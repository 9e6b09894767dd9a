#pragma once
// Every global manager a built game carries: the slots no test game filled with its own values get
// the manager as a new project has it, so that every game the tool writes has the full set.

class DemoFileWriter;

namespace demoglobalmanagers
{
// Adds, at local id slot + 1, a default manager for every global slot the file does not hold yet.
// False (with a message) when a slot is still missing afterwards.
bool AddDefaultGlobalManagers(DemoFileWriter& managers);
}  // namespace demoglobalmanagers
