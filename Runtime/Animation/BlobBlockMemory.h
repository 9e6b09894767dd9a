#pragma once
// The block memory that owns a blob is the blob allocator; avatar and clip code name it so.
#include "Animation/Constants/BlobFormat.h"

using BlobBlockMemory = BlobAllocator;
