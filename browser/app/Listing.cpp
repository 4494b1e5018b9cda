// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/app/Listing.h"

#include <new>

#include "platform/CodePage.h"
#include "text/NameEncoding.h"

// Returns null when allocation fails; a new object holds an initialised empty listing, requests
// the code page automatically and marks its names as UTF-8 until DecodeNames chooses.
ListingObject* ListingObjectCreate() {
    ListingObject* object = new (std::nothrow) ListingObject();
    if (!object) return nullptr;
    ListingInit(&object->listing);
    object->namesRequested = kCodePageAuto;
    object->names = NameCodePageChoice{kCodePageUtf8, true, 0, true};
    return object;
}

void DecodeNames(ListingObject* object, unsigned requested) {
    ArchiveListing* listing = &object->listing;
    if (!listing->nodes || listing->nodeCount == 0) return;
    // The first call saves each node's stored name pointer; later calls put those pointers back
    // first, so every decoding starts from the archive's own bytes and never from an earlier
    // decoding.
    if (object->storedNames.size() != listing->nodeCount) {
        object->storedNames.assign(listing->nodeCount, nullptr);
        for (uint32_t i = 0; i < listing->nodeCount; ++i)
            object->storedNames[i] = listing->nodes[i].name;
    } else {
        for (uint32_t i = 0; i < listing->nodeCount; ++i)
            listing->nodes[i].name = object->storedNames[i];
    }
    object->namesRequested = requested;
    object->names = ChooseListingCodePage(listing, requested, SystemCodePage());
    // Names of ASCII alone read alike in every code page.
    if (!object->names.ascii) DecodeListingNames(listing, object->names.codePage);
}

// Null while no names were saved or their count no longer matches the nodes.
const char* const* SortNamesOf(const ListingObject* object) {
    return object->storedNames.size() == object->listing.nodeCount && !object->storedNames.empty()
               ? object->storedNames.data()
               : nullptr;
}

void ListingObjectDestroy(ListingObject* object) {
    if (!object) return;
    ListingFree(&object->listing);
    delete object;
}
