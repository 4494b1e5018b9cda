// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/EntryInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cli/CliArchive.h"
#include "extract/EntryDecoder.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "text/CodePageDetect.h"
#include "text/NameEncoding.h"
#include "text/TextTemplate.h"

namespace {

// The separator inside a description, as in "Text · GBK". It is written as UTF-8 bytes because
// descriptions are UTF-8.
const char* const kDot = " \xC2\xB7 ";

// A count followed by the word in the matching number: 1 gives "1 file", while 0 or 2 give "0
// files" or "2 files". The digits come from GroupedNumber.
std::string Counted(uint64_t n, const char* one, const char* many) {
    return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

// Any MediaKind not named here, including an unknown one, is reported as "binary".
const char* KindName(MediaKind kind) {
    switch (kind) {
        case MEDIA_KIND_IMAGE: return "image";
        case MEDIA_KIND_TEXT: return "text";
        case MEDIA_KIND_SOUND: return "sound";
        case MEDIA_KIND_VIDEO: return "video";
        default: return "binary";
    }
}

// Every folder and file below `folder`, at any depth; an explicit stack, and
// no node counted twice however the tree is linked.
void CountBelow(const ArchiveNode* folder, uint32_t budget, EntryInfo* info) {
    std::vector<const ArchiveNode*> stack{folder};
    // `budget` is spent once per child visited, across both inner loops. When it reaches zero the
    // whole walk stops, so a sibling chain that leads back on itself ends after at most 0xFFFFFFFF
    // steps.
    while (!stack.empty() && budget) {
        const ArchiveNode* f = stack.back();
        stack.pop_back();
        for (const ArchiveNode* n = f->firstFolder; n && budget; n = n->nextSibling, --budget) {
            ++info->folders;
            stack.push_back(n);
        }
        for (const ArchiveNode* n = f->firstFile; n && budget; n = n->nextSibling, --budget) {
            ++info->files;
            // A file without a recorded size adds nothing, so the folder's total counts only the
            // sizes the archive records.
            if (!(n->flags & NODE_NO_SIZE)) info->size += n->size;
        }
    }
}

// "Text · GBK": the pane names a text's encoding, choosing the code page of
// one without a byte-order mark as it does for the names.
std::string TextEncodingLabel(const MediaText& text, unsigned namesCodePage) {
    // UTF-8 and the UTF-16 forms have a fixed name. Only TEXT_8BIT goes on to code page detection.
    switch (text.encoding) {
        case TEXT_UTF8: return "UTF-8";
        case TEXT_UTF16LE: return "UTF-16LE";
        case TEXT_UTF16BE: return "UTF-16BE";
        case TEXT_8BIT: break;
    }
    // With names kept as bytes there is no decoding code page to prefer, so GBK is offered to the
    // detector instead.
    unsigned preferred = namesCodePage == kCodePageBytes ? kCodePageGbk : namesCodePage;
    NameCodePageChoice choice = DetectNameCodePage(
        text.bytes.data(), std::min(text.bytes.size(), kNameSampleBytes), preferred);
    if (choice.ascii) return "ASCII";
    std::string label = NameEncodingName(choice.codePage);
    // Only ASCII letters are upper-cased: a name "gbk" becomes "GBK", and digits and hyphens stay
    // as they are.
    for (char& c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return label;
}

// Appends `, "name": json`. `json` must already be valid JSON text (quoted, a number, true, false
// or null). The leading comma means it always follows at least the "path" member.
void AppendField(std::string* out, const char* name, const std::string& json) {
    *out += ", \"";
    *out += name;
    *out += "\": ";
    *out += json;
}

std::string Number(uint64_t n) { return std::to_string(n); }
std::string Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

bool EntryInfoRead(const char* archive, const ArchiveNode* node, unsigned namesCodePage,
                   EntryInfo* info) {
    // A folder is never decoded. Its description counts everything below it, e.g. "1 folder, 3
    // files, 0 bytes" for a folder whose files have no recorded sizes.
    if (node->flags & NODE_FOLDER) {
        info->kind = "folder";
        CountBelow(node, 0xFFFFFFFFu, info);
        info->description = Counted(info->folders, "folder", "folders") + ", " +
                            Counted(info->files, "file", "files") + ", " +
                            Counted(info->size, "byte", "bytes");
        return true;
    }
    // A stored entry's packed bytes are its content, so its size is known even with NODE_NO_SIZE.
    // A compressed entry without a recorded size gets size 0 and `sized` false, which prints as
    // "?" or null.
    bool stored = (node->flags & NODE_STORED) != 0;
    info->sized = stored || !(node->flags & NODE_NO_SIZE);
    info->size = stored ? node->packedSize : info->sized ? node->size : 0;
    // A large entry is described from its first bytes where they can be had
    // without unpacking the whole of it.
    bool large = info->size > kMediaMaxEntry || (!stored && node->packedSize > kMediaMaxEntry);
    // A large compressed entry is not unpacked at all. It still counts as read, so InfoEntries
    // does not turn it into exit code 1.
    if (large && !stored) {
        info->kind = "binary";
        info->description = "not previewed";
        info->error = "larger than 64 MiB and compressed";
        return true;
    }
    EntryDecoder decoder;
    // The sink keeps at most kMediaHexLimit bytes of a large stored entry, or up to kMediaMaxEntry
    // bytes of any other entry.
    PrefixSink sink(large ? kMediaHexLimit : static_cast<size_t>(kMediaMaxEntry));
    bool ok = decoder.Open(archive);
    // A large stored entry is copied raw from its data offset, limited to kMediaHexLimit bytes.
    // Every other entry goes through the full decoder.
    if (ok && large)
        ok = sink.Begin(node, kMediaHexLimit) == EntrySink::START_WRITE &&
             decoder.CopyStored(&sink, node->dataOffset, static_cast<uint32_t>(kMediaHexLimit));
    else if (ok)
        ok = decoder.Decode(node, &sink);
    if (!ok) {
        info->kind = "binary";
        // When the decoder recorded no error of its own (as when the sink refused to start), the
        // failure is reported as a read failure.
        info->error = ExtractErrorText(decoder.error != EXTRACT_OK ? decoder.error : EXTRACT_READ_FAILED);
        return false;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(sink.bytes.data());
    size_t size = sink.bytes.size();
    MediaPreview& p = info->preview;
    // The third argument is the entry's whole size. For a large entry this is larger than the
    // bytes held, so the preview knows it sees only a prefix.
    MediaPreviewMake(data, size, large ? info->size : size, node->name, &p);
    info->kind = KindName(p.kind);
    if (p.error != MEDIA_OK) {
        info->description = p.description;
        info->error = MediaPreviewErrorText(p);
    } else if (p.kind == MEDIA_KIND_TEXT) {
        info->encoding = TextEncodingLabel(p.text, namesCodePage);
        info->description = std::string("Text") + kDot + info->encoding;
    } else {
        info->description = p.description;
    }
    // Assigning fresh empty containers releases the pixels, text and hex dump, which clear() would
    // keep allocated. Only the findings stay in `info`.
    p.image.rgba = std::vector<unsigned char>();
    p.text.bytes = std::string();
    p.hex = std::string();
    return true;
}

std::string EntryInfoText(const EntryInfo& info, ListNames names) {
    std::string line;
    AppendPrintableName(&line, info.path.c_str(), names);
    line += '\t';
    line += info.kind;
    line += '\t';
    // A folder's size column is "-", even though `size` holds the bytes below it. An unrecorded
    // file size is "?".
    if (!strcmp(info.kind, "folder"))
        line += '-';
    else
        line += info.sized ? Number(info.size) : "?";
    line += '\t';
    line += info.description;
    // The reason follows the description after one space, e.g. "not previewed (cannot be shown:
    // larger than 64 MiB and compressed)". It stands alone when the description is empty.
    if (!info.error.empty())
        line += (info.description.empty() ? "" : " ") + std::string("(cannot be shown: ") + info.error + ")";
    return line + "\n";
}

std::string EntryInfoJson(const EntryInfo& info, ListNames names) {
    std::string out = "{\"path\": ";
    // Names held as bytes are quoted byte by byte, each byte as the code point of the same value.
    // Decoded names are quoted as UTF-8.
    out += names == LIST_NAMES_BYTES ? JsonQuote(info.path.c_str()) : JsonQuoteUtf8(info.path.c_str());
    AppendField(&out, "kind", std::string("\"") + info.kind + "\"");
    bool folder = !strcmp(info.kind, "folder");
    // A folder stays `sized`, so its "size" is the total of the files below it.
    AppendField(&out, "size", info.sized ? Number(info.size) : "null");
    if (folder) {
        AppendField(&out, "folders", Number(info.folders));
        AppendField(&out, "files", Number(info.files));
    }
    AppendField(&out, "description", JsonQuoteUtf8(info.description.c_str()));
    AppendField(&out, "error", info.error.empty() ? "null" : JsonQuoteUtf8(info.error.c_str()));
    const MediaPreview& p = info.preview;
    // Image fields are written whatever `p.error` holds. Sound and video fields are written only
    // when the preview succeeded.
    if (!strcmp(info.kind, "image")) {
        const MediaImageInfo& i = p.imageInfo;
        AppendField(&out, "format", JsonQuoteUtf8(i.format));
        AppendField(&out, "variant", JsonQuoteUtf8(i.variant.c_str()));
        AppendField(&out, "width", Number(i.width));
        AppendField(&out, "height", Number(i.height));
        AppendField(&out, "mipmaps", Number(i.mipmaps));
        AppendField(&out, "cubeMap", Flag(i.cubeMap));
        AppendField(&out, "alpha", Flag(i.alpha));
    } else if (!strcmp(info.kind, "sound") && p.error == MEDIA_OK) {
        const MediaSound& s = p.sound;
        // Any sound that is not SOUND_WAV is reported as MP3.
        AppendField(&out, "format", s.kind == SOUND_WAV ? "\"WAV\"" : "\"MP3\"");
        AppendField(&out, "codec", JsonQuoteUtf8(s.codec));
        AppendField(&out, "channels", Number(s.channels));
        AppendField(&out, "sampleRate", Number(s.sampleRate));
        AppendField(&out, "bitsPerSample", Number(s.bitsPerSample));
        AppendField(&out, "bitrate", Number(s.bitrate));
        AppendField(&out, "variableBitrate", Flag(s.variableBitrate));
        AppendField(&out, "durationMs", Number(s.durationMs));
        AppendField(&out, "durationEstimated", Flag(s.durationEstimated));
    } else if (!strcmp(info.kind, "video") && p.error == MEDIA_OK) {
        const MediaVideo& v = p.video;
        AppendField(&out, "format", JsonQuoteUtf8(v.signature));
        AppendField(&out, "width", Number(v.width));
        AppendField(&out, "height", Number(v.height));
        AppendField(&out, "frames", Number(v.frames));
        // Frames times the frame duration in milliseconds: 300 frames at a rate of 30/1 give 300 ×
        // 1000 × 1 / 30 = 10000. A zero numerator gives null instead of a division by zero.
        AppendField(&out, "durationMs",
                    v.rateNumerator ? Number(uint64_t(v.frames) * 1000 * v.rateDenominator / v.rateNumerator) : "null");
        AppendField(&out, "audioTracks", Number(v.audioTracks));
    } else if (!strcmp(info.kind, "text")) {
        AppendField(&out, "encoding", JsonQuoteUtf8(info.encoding.c_str()));
    }
    return out + "}";
}

int InfoEntries(ArchiveListing* listing, const CliOptions& o, unsigned namesCodePage) {
    // The first operand is the archive and every later one is a PATH inside it.
    const char* archive = o.operands[0];
    ListNames names = ListNamesOf(o.codePage);
    int code = 0;
    std::string out = o.json ? "[" : "";
    bool first = true;
    for (size_t i = 1; i < o.operands.size(); ++i) {
        const char* path = o.operands[i];
        const ArchiveNode* node = FindArchivePath(listing, path);
        if (!node) {
            std::string shown;
            AppendPrintableName(&shown, path, names);
            ConsolePrintf(stderr, "varkel4-cli: info: %s: no such file or folder in the archive\n",
                          shown.c_str());
            // A missing PATH makes the exit code 2 and the remaining PATHs are still described.
            code = 2;
            continue;
        }
        EntryInfo info;
        info.path = path;
        // A read failure sets 1 only while nothing worse was seen, so a 2 from a missing PATH is
        // never lowered.
        if (!EntryInfoRead(archive, node, namesCodePage, &info) && code == 0) code = 1;
        if (o.json) {
            // The first object follows the "[" still held in `out`; later objects are preceded by
            // a comma. The output reads "[\n  {...},\n  {...}\n]\n".
            out += first ? "\n  " : ",\n  ";
            out += EntryInfoJson(info, names);
        } else {
            out += EntryInfoText(info, names);
        }
        first = false;
        // Written entry by entry: many PATHs may be given.
        if (!out.empty() && ConsoleWrite(stdout, out.data(), out.size()) == 0) return 2;
        out.clear();
    }
    // When no PATH was found nothing has been written yet, and the whole output is "[]\n".
    if (o.json) out += first ? "]\n" : "\n]\n";
    if (!out.empty() && ConsoleWrite(stdout, out.data(), out.size()) == 0) return 2;
    // Output still buffered in stdout can fail only at this flush, which also yields 2.
    return fflush(stdout) == 0 ? code : 2;
}
