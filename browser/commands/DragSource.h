// SPDX-License-Identifier: GPL-2.0-or-later
// Dragging rows out of the folder view: an OLE data object that offers the
// entries as files (CF_HDROP) and extracts them into a temporary folder only
// when the drop happens, and the drop source that drives it.
#pragma once

#include <ole2.h>

#include <string>
#include <vector>

#include "browser/app/BrowserApp.h"
#include "browser/work/ExtractJob.h"

// The data object of one drag.
class DragData final : public IDataObject {
public:
    DragData(BrowserApp* app, const std::vector<ArchiveNode*>& nodes);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDataObject
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

    // Extracts the entries once; later calls do nothing. 1 when at least one
    // of the dragged entries exists on disk afterwards.
    int Render();
    // While the mouse button is held, a drop target that asks for the files
    // learns their names but nothing is extracted yet.
    void SetHolding(bool holding) { holding_ = holding; }
    // The drag is over: the object no longer reaches the application, and
    // asks that have not been answered yet fail.
    void Detach() { app_ = nullptr; }
    const ExtractReport& Report() const { return run_.report; }
    // The whole run, for its report once the drag is over.
    const ExtractRun& Run() const { return run_; }
    bool Rendered() const { return rendered_; }
    // The archive's file had changed since it was opened: nothing was read.
    bool ArchiveChanged() const { return run_.archiveChanged; }
    // The dragged entries' paths on disk (valid once a folder was made).
    std::vector<std::string> FilePaths(bool existingOnly) const;

private:
    ~DragData();
    bool MakeFolder();
    HGLOBAL MakeDropFiles(bool existingOnly) const;

    LONG refs_;
    BrowserApp* app_;
    ListingObject* listing_;  // the listing the nodes belong to
    std::vector<ArchiveNode*> nodes_;
    std::string folder_;  // the drag's temporary folder, once made
    bool rendered_;
    bool holding_;
    ExtractRun run_;
};

// The drop source of one drag: a drop onto the browser's own window is
// cancelled, and the entries are extracted just before the target gets the
// drop.
class DragSource final : public IDropSource {
public:
    DragSource(BrowserApp* app, DragData* data);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~DragSource();

    LONG refs_;
    BrowserApp* app_;
    DragData* data_;    // held
    DWORD lastEffect_;  // what the target under the cursor last accepted
};

// The clipboard format of the shell's "Preferred DropEffect".
UINT PreferredDropEffectFormat();
// True when the screen point lies over the browser's main window or one of
// its children.
bool IsOverOwnWindow(BrowserApp* app, POINT point);

// LVN_BEGINDRAG: drags the selected rows (the up-one-level row left out).
// The extraction shows the progress window when it takes long; whatever it
// did not simply write is reported once the drag is over.
void StartDragOut(BrowserApp* app);
