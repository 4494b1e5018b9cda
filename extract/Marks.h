// SPDX-License-Identifier: GPL-2.0-or-later
// Extraction marks: the selection turned into bits of the nodes' flags, read
// by ExtractMarked and cleared at the end of every extract command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/ArchiveNode.h"

// Set by the folder walk on a marked folder that could not be created, so that
// the files below it fail with that reason instead of a vaguer one. Lives in
// the mark half of the flags and is cleared with the marks.
constexpr uint32_t NODE_MARK_FAILED = 0x40000;

// Marks a folder with everything below it, or a single file. A node with
// NODE_BAD_NAME is passed over together with everything below it; the files
// of a marked folder are marked without looking at their flags.
void MarkSubtree(ArchiveNode* node);
// Marks every folder from the node's parent up to the root, passing over
// folders with NODE_BAD_NAME.
void MarkAncestors(ArchiveNode* node);
// Marks a selection as the folder view reports it: each node with its subtree
// and its ancestors. With no node the folder being shown (listing->current)
// is marked instead. The caller has already dropped the up-one-level row.
void MarkNodes(ArchiveListing* listing, ArchiveNode* const* nodes, uint32_t count);
// The marked files (node 0 never) as pairs of node and data offset, sorted by
// offset, in *pairs (none when nothing is marked); release them with
// FreeMarkedFiles. 0 when the array cannot be allocated (*count then tells how
// many files are marked): a failure of the command, not an empty selection.
int CollectMarkedFiles(const ArchiveListing* listing, OffsetPair** pairs, uint32_t* count);
void FreeMarkedFiles(OffsetPair* pairs);
// Where the array of CollectMarkedFiles comes from: malloc, unless a test
// puts in an allocator that fails. The previous one.
typedef void* (*MarksAllocator)(size_t size);
MarksAllocator SetMarksAllocator(MarksAllocator allocate);
// Clears bits 16 to 31 of every node's flags, the root included.
void ClearMarks(ArchiveListing* listing);
