// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Preview.h"

#include <new>

#include "media/MediaName.h"

namespace {

void Fail(MediaError error, const unsigned char* data, size_t size, MediaPreview* preview) {
    preview->error = error;
    preview->hex = MediaHexDump(data, size);
}

void ShowText(const unsigned char* data, size_t size, MediaPreview* preview) {
    *preview = MediaPreview();
    preview->kind = MEDIA_KIND_TEXT;
    TextRead(data, size, &preview->text);
    preview->description = std::string(TextEncodingName(preview->text.encoding)) + " text";
}

// Signatures are short and some are words ("BIKe ride", "DDS notes"): a
// file taken for a format it turns out not to be, that reads as text, is
// shown as text.
bool TextAfterAll(MediaError error, const unsigned char* data, size_t size, const char* name) {
    return (error == MEDIA_CORRUPT || error == MEDIA_TRUNCATED || error == MEDIA_UNKNOWN_FORMAT) &&
           TextSniff(data, size, name);
}

void PreviewMake(const unsigned char* data, size_t size, uint64_t entrySize, const char* name,
                 MediaPreview* preview) {
    *preview = MediaPreview();
    if (entrySize < size) entrySize = size;
    bool whole = entrySize == size;

    if (ImageSniff(data, size, name) != IMAGE_NONE) {
        preview->kind = MEDIA_KIND_IMAGE;
        MediaError error = ImageDecode(data, size, name, whole ? &preview->image : nullptr,
                                       &preview->imageInfo);
        preview->description = MediaImageDescription(preview->imageInfo);
        // A part of a file shows its header's facts and cannot be shown
        // whole, whatever else it lacks.
        if (!whole && (error == MEDIA_OK || error == MEDIA_TRUNCATED)) error = MEDIA_TOO_LARGE;
        if (TextAfterAll(error, data, size, name)) return ShowText(data, size, preview);
        if (error != MEDIA_OK) Fail(error, data, size, preview);
        return;
    }
    if (WavSniff(data, size) || Mp3Sniff(data, size, NameHasExtension(name, ".mp3"))) {
        preview->kind = MEDIA_KIND_SOUND;
        MediaError error = WavSniff(data, size) ? WavRead(data, size, entrySize, &preview->sound)
                                                : Mp3Read(data, size, entrySize, &preview->sound);
        preview->description = error == MEDIA_OK ? MediaSoundDescription(preview->sound)
                               : preview->sound.kind == SOUND_WAV ? "WAV sound" : "MP3 sound";
        if (TextAfterAll(error, data, size, name)) return ShowText(data, size, preview);
        if (error != MEDIA_OK) Fail(error, data, size, preview);
        return;
    }
    if (BinkSniff(data, size)) {
        preview->kind = MEDIA_KIND_VIDEO;
        MediaError error = BinkRead(data, size, &preview->video);
        preview->description = error == MEDIA_OK ? MediaVideoDescription(preview->video) : "Bink video";
        if (TextAfterAll(error, data, size, name)) return ShowText(data, size, preview);
        if (error != MEDIA_OK) Fail(error, data, size, preview);
        return;
    }
    if (TextSniff(data, size, name)) return ShowText(data, size, preview);
    preview->kind = MEDIA_KIND_HEX;
    preview->hex = MediaHexDump(data, size);
    preview->description = "binary data";
}

}  // namespace

std::string MediaPreviewErrorText(const MediaPreview& preview) {
    if (preview.kind == MEDIA_KIND_IMAGE) return MediaImageErrorText(preview.error, preview.imageInfo);
    return MediaErrorText(preview.error);
}

void MediaPreviewMake(const unsigned char* data, size_t size, uint64_t entrySize,
                      const char* name, MediaPreview* preview) {
    // Texts and dumps are copies; a preview that cannot have them is one
    // that cannot be shown, not an exception on the caller's worker thread.
    try {
        PreviewMake(data, size, entrySize, name, preview);
    } catch (const std::bad_alloc&) {
        *preview = MediaPreview();
        preview->error = MEDIA_NO_MEMORY;
    }
}
