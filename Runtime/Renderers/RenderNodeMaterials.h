#pragma once
// Connects materials to render nodes: a node takes a reference on the shared block of each of its
// renderer's materials (resolved on the main thread, or without loading on a job), the render
// lists read the block's shader, queue, tags and properties, and the batcher applies passes
// through it. The player connects them at start-up; tests connect them around their cases.

void ConnectMaterialsToRenderNodes();
void DisconnectMaterialsFromRenderNodes();
