// SPDX-License-Identifier: GPL-2.0-or-later
// The data object and drop source of a drag out of the folder view, written
// against the bare COM interfaces.
#include "browser/commands/DragSource.h"
#include "browser/base/WideText.h"

#include <shlobj.h>

#include <cstring>
#include <new>

#include "browser/base/ShellHooks.h"
#include "browser/base/Texts.h"
#include "browser/commands/OpenFile.h"
#include "browser/work/RunReport.h"
#include "browser/work/TempFiles.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

// CF_HDROP asked for as content in global memory; tymed is a bit mask, so a request that also
// allows other media still matches.
bool IsFilesFormat(const FORMATETC* format) {
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) &&
           format->dwAspect == DVASPECT_CONTENT;
}

// The same test for the registered Preferred DropEffect format.
bool IsEffectFormat(const FORMATETC* format) {
    return format->cfFormat == PreferredDropEffectFormat() && (format->tymed & TYMED_HGLOBAL) &&
           format->dwAspect == DVASPECT_CONTENT;
}

// The formats the data object offers, in order of preference.
const int kFormatCount = 2;
// Index 0 is CF_HDROP and any other index the effect format; lindex -1 asks for the whole data.
FORMATETC OfferedFormat(int index) {
    FORMATETC format = {};
    format.cfFormat = static_cast<CLIPFORMAT>(index == 0 ? CF_HDROP : PreferredDropEffectFormat());
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    return format;
}

// IEnumFORMATETC over the offered formats.
class FormatList final : public IEnumFORMATETC {
public:
    // Starts with one reference, owned by its creator; next is the index of the next format to
    // hand out.
    explicit FormatList(int next) : refs_(1), next_(next) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumFORMATETC)) {
            *object = static_cast<IEnumFORMATETC*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    // Deletes itself when the last reference goes; the private destructor leaves Release as the
    // only way to free it.
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }
    // fetched may be null only when one format is asked for. A fresh list asked for 3 gives both
    // formats, sets fetched to 2 and returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
        if (!formats || (count > 1 && !fetched)) return E_POINTER;
        ULONG given = 0;
        while (given < count && next_ < kFormatCount) formats[given++] = OfferedFormat(next_++);
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    // Clamps at the end: with next at 1, Skip(5) moves to 2 and returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        ULONG left = static_cast<ULONG>(kFormatCount - next_);
        next_ += static_cast<int>(count < left ? count : left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }
    // The copy continues from the same position.
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override {
        if (!copy) return E_POINTER;
        *copy = new (std::nothrow) FormatList(next_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~FormatList() = default;
    LONG refs_;
    int next_;
};

// The effect as one DWORD in movable memory; the receiver of the medium frees it, as
// pUnkForRelease stays null.
HGLOBAL MakeEffect(DWORD effect) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    if (!memory) return nullptr;
    *static_cast<DWORD*>(GlobalLock(memory)) = effect;
    GlobalUnlock(memory);
    return memory;
}

}  // namespace

// The same name gives the same id on every call, so the comparison in IsEffectFormat holds.
UINT PreferredDropEffectFormat() {
    return RegisterClipboardFormatW(L"Preferred DropEffect");  // CFSTR_PREFERREDDROPEFFECT
}

// True over the main window or any window whose root is the main window, such as its controls.
bool IsOverOwnWindow(BrowserApp* app, POINT point) {
    HWND under = WindowFromPoint(point);
    return under && app->mainWindow &&
           (under == app->mainWindow || GetAncestor(under, GA_ROOT) == app->mainWindow);
}

// ---------------------------------------------------------------- DragData

DragData::DragData(BrowserApp* app, const std::vector<ArchiveNode*>& nodes)
    : refs_(1),
      app_(app),
      listing_(app->listing),
      nodes_(nodes),
      rendered_(false),
      holding_(false) {
    // The run starts with an empty destination; listing_ remembers which listing the nodes came
    // from, so Render can tell when it was replaced.
    ExtractRunInit(&run_, listing_, std::string());
}

DragData::~DragData() = default;

HRESULT STDMETHODCALLTYPE DragData::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DragData::AddRef() { return InterlockedIncrement(&refs_); }

ULONG STDMETHODCALLTYPE DragData::Release() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
}

// Makes the temporary folder once; an empty name means it failed, and the next call tries again.
bool DragData::MakeFolder() {
    if (folder_.empty()) folder_ = NewDragFolder();
    return !folder_.empty();
}

// Each node's archive path under the drag folder; with existingOnly, only paths that now exist as
// a file or folder are kept. Without a folder the list is empty.
std::vector<std::string> DragData::FilePaths(bool existingOnly) const {
    std::vector<std::string> paths;
    if (folder_.empty()) return paths;
    for (const ArchiveNode* node : nodes_) {
        std::string path = PathJoin(folder_, NodeArchivePath(node));
        if (!existingOnly || FileExists(path.c_str()) || DirectoryExists(path.c_str()))
            paths.push_back(path);
    }
    return paths;
}

// A DROPFILES header followed by the names, each ended by a null and the list by one more: paths
// "a" and "b" give five units, ten bytes after the header. Zeroed memory leaves the drop point and
// fNC at zero.
HGLOBAL DragData::MakeDropFiles(bool existingOnly) const {
    std::vector<std::string> paths = FilePaths(existingOnly);
    if (paths.empty()) return nullptr;
    // Wide names: a drop target on any system gets the names as they are.
    std::wstring names;
    for (const std::string& path : paths) {
        names += Utf8ToWide(path.c_str());
        names += L'\0';
    }
    names += L'\0';  // the list ends with an empty name
    size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!memory) return nullptr;
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// Extracts at most once: rendered_ is set before the folder is made, so a failed or cancelled run
// is not repeated on the next request. Returns 1 when at least one dragged path exists afterwards.
int DragData::Render() {
    if (!rendered_) {
        // The nodes belong to the listing that was on display when the drag
        // began; once another archive replaced it they are gone.
        if (!app_ || app_->listing != listing_ || !HaveArchive(app_) || nodes_.empty()) return 0;
        // A listing at the same address may be a later one: the nodes must
        // at least lie in its node array.
        const ArchiveListing& listing = listing_->listing;
        for (const ArchiveNode* node : nodes_)
            if (node < listing.nodes || node >= listing.nodes + listing.nodeCount) return 0;
        rendered_ = true;
        if (!MakeFolder()) {
            // No place for the files: the drag's report says so.
            DWORD why = GetLastError();
            // why was read right after MakeFolder, before this call could change it; the report
            // counts every node as marked and names the temporary root as its one failure.
            ExtractRunInit(&run_, listing_, std::string());
            run_.end = JOB_DONE;
            run_.result = 1;
            run_.report.marked = static_cast<uint32_t>(nodes_.size());
            run_.report.failures.push_back(ExtractFailure{
                TempFilesRoot(), EXTRACT_CREATE_FAILED, true, static_cast<int>(why)});
            return 0;
        }
        // Set up again with the folder as destination before the nodes are extracted.
        ExtractRunInit(&run_, listing_, folder_);
        ExtractNodes(app_->mainWindow, &run_, nodes_.data(), static_cast<uint32_t>(nodes_.size()),
                     JobWindow{kStrProgressDragging, kSlowRunMilliseconds});
    }
    // Later calls skip the extraction and only look at which files exist.
    return FilePaths(true).empty() ? 0 : 1;
}

// The medium is cleared first, so each failure returns it empty; on success the caller owns the
// global memory.
HRESULT STDMETHODCALLTYPE DragData::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    std::memset(medium, 0, sizeof *medium);
    HGLOBAL memory = nullptr;
    if (IsFilesFormat(format)) {
        if (holding_ && !rendered_) {
            // Asked while the user is still dragging (targets look at the
            // names to decide what they would do): the names, nothing written.
            if (!MakeFolder()) return E_FAIL;
            // Nothing is written yet, so every path is listed, not only existing ones.
            memory = MakeDropFiles(false);
        } else {
            // After the drop, or when asked outside a drag, the files are extracted first and only
            // those written are listed.
            if (!Render()) return E_FAIL;
            memory = MakeDropFiles(true);
        }
    } else if (IsEffectFormat(format)) {
        memory = MakeEffect(DROPEFFECT_COPY);
    } else {
        return DV_E_FORMATETC;
    }
    if (!memory) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DragData::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// Answers by format alone, without extracting.
HRESULT STDMETHODCALLTYPE DragData::QueryGetData(FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    return IsFilesFormat(format) || IsEffectFormat(format) ? S_OK : DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE DragData::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DragData::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

// Only the get direction is offered; the new enumerator starts at the first format and its one
// reference goes to the caller.
HRESULT STDMETHODCALLTYPE DragData::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    *formats = new (std::nothrow) FormatList(0);
    return *formats ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE DragData::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DragData::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT STDMETHODCALLTYPE DragData::EnumDAdvise(IEnumSTATDATA**) {
    return OLE_E_ADVISENOTSUPPORTED;
}

// ---------------------------------------------------------------- DragSource

DragSource::DragSource(BrowserApp* app, DragData* data)
    : refs_(1), app_(app), data_(data), lastEffect_(DROPEFFECT_NONE) {
    // The source holds its own reference on the data, given back in the destructor, so the data
    // lives at least as long as the source.
    data_->AddRef();
}

DragSource::~DragSource() { data_->Release(); }

HRESULT STDMETHODCALLTYPE DragSource::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
        *object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DragSource::AddRef() { return InterlockedIncrement(&refs_); }

ULONG STDMETHODCALLTYPE DragSource::Release() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
}

// Escape or the right button cancels; while the left button is held the drag goes on.
HRESULT STDMETHODCALLTYPE DragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed || (keyState & MK_RBUTTON)) return DRAGDROP_S_CANCEL;
    if (keyState & MK_LBUTTON) return S_OK;
    // The button came up: this is the drop. Onto the browser itself it would
    // only hand the extracted files back to the window as archives to open.
    POINT cursor = {};
    GetCursorPos(&cursor);
    if (IsOverOwnWindow(app_, cursor)) return DRAGDROP_S_CANCEL;
    // Cleared before Render, so that GetData asked after the drop extracts instead of listing
    // names.
    data_->SetHolding(false);
    // Extract before the target gets the drop, so a target that took the
    // names earlier finds the files; a target that refused needs nothing.
    if (lastEffect_ != DROPEFFECT_NONE) data_->Render();
    return DRAGDROP_S_DROP;
}

// Remembers the latest effect the target reported, which decides at the drop whether anything is
// extracted.
HRESULT STDMETHODCALLTYPE DragSource::GiveFeedback(DWORD effect) {
    lastEffect_ = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---------------------------------------------------------------- the drag

void StartDragOut(BrowserApp* app) {
    // No drag without an archive or while a job runs, and none with no row selected.
    if (!HaveArchive(app) || JobRunning()) return;
    std::vector<ArchiveNode*> nodes = SelectedRowNodes(app->listing);
    if (nodes.empty()) return;
    // Both objects start with one reference owned here; the source adds its own on the data.
    DragData* data = new (std::nothrow) DragData(app, nodes);
    if (!data) return;
    DragSource* source = new (std::nothrow) DragSource(app, data);
    if (!source) {
        data->Release();
        return;
    }
    // Holding for the whole modal loop, so targets asking during the drag get names only.
    data->SetHolding(true);
    DWORD effect = DROPEFFECT_NONE;
    // Goes through g_dragDropHook when a test set one; the result and effect are not used.
    RunDragDrop(data, source, DROPEFFECT_COPY, &effect);
    data->SetHolding(false);
    // A target may keep the object; it must not reach the application after
    // the drag.
    data->Detach();
    // A report only when a render was attempted, including one whose folder could not be made.
    if (data->Rendered()) ShowRunReport(app->mainWindow, data->Run());
    // These releases drop only this function's references; a target still holding the data keeps
    // it alive.
    source->Release();
    data->Release();
}
