// The quick pass over a picture's markers that runs before the decoder.
#include "images/JpegDecodeParts.h"

#include <algorithm>
#include <cstring>

namespace
{
// The markers of codings no card site serves, slow to decode where the decoder has them at all: the
// lossless, hierarchical and arithmetic frames, and the arithmetic conditioning tables (DAC). What is left
// of C0-CF are the baseline, extended and progressive Huffman frames (C0-C2) and Huffman tables (C4).
// libjpeg's public state tells an arithmetic frame, but not a lossless one (which libjpeg-turbo 3 decodes):
// for that, the refusal here is the judge.
bool IsRefusedCoding(int code)
{
    return code >= 0xC3 && code <= 0xCF && code != 0xC4;
}

// The frame markers (SOFn): C0-CF but the Huffman tables (C4), the reserved JPG (C8) and the DAC (CC).
bool IsFrame(int code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The markers followed by a segment with its length: frames and tables (C0-CF), scans, quantisation tables,
// the line count and restart interval (DA-DD), APPn (E0-EF) and comments (FE). libjpeg reads no length
// after any other code.
bool HasSegment(int code)
{
    return (code >= 0xC0 && code <= 0xCF) || (code >= 0xDA && code <= 0xDD) ||
           (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
}

// A quick pass over the markers of a JPEG fed to it in pieces. It is the early exit, not the only judge:
// it counts the scans and looks for what libjpeg would refuse only once it got there (a refused coding, a
// second frame or start marker) and for the end marker, so that such a picture is refused at once rather
// than after the decoder has worked through the scans it is allowed or the whole body. The decoder's own
// state judges every picture it reads as well, so whatever this pass misreads costs at most the scans the
// limit allows.
// It reads the markers as libjpeg does: a segment's length is skipped whole; a code that has no segment
// (a marker of no known kind among them: libjpeg reports it, the decode passes over it) is followed by a
// search for the next marker right after it; and between segments (entropy-coded data included) only an
// FF followed by neither 00 (a stuffed FF), another FF (fill) nor a restart marker is a marker. It stops at
// the end marker, so bytes after it are not looked at, and as soon as it refuses.
class CMarkerPass
{
public:
    // Whether the end marker has come: without it the picture was cut short.
    bool ReachedEnd() const { return m_state == State::End; }

    // Feeds the next size bytes; false once the picture is refused.
    bool Feed(const unsigned char* data, size_t size)
    {
        const unsigned char* p = data;
        const unsigned char* end = data + size;
        while (p < end && m_state != State::End)
        {
            switch (m_state)
            {
            case State::Search:
                p = static_cast<const unsigned char*>(std::memchr(p, 0xFF, size_t(end - p)));
                if (!p)
                    return true;
                ++p;
                m_state = State::Marker;
                break;
            case State::Marker:
                OnMarker(*p++);
                break;
            case State::LengthHigh:
                m_skip = size_t(*p++) << 8;
                m_state = State::LengthLow;
                break;
            case State::LengthLow:
                m_skip |= *p++;
                m_skip = m_skip > 2 ? m_skip - 2 : 0; // the length counts its own two bytes
                m_state = State::Skip;
                break;
            case State::Skip:
            {
                const size_t n = std::min(m_skip, size_t(end - p));
                p += n;
                m_skip -= n;
                break;
            }
            case State::End:
                break;
            }
            if (m_state == State::Skip && m_skip == 0)
                m_state = State::Search;
            if (m_refused || m_scans > IMAGE_MAX_SCANS)
                return false;
        }
        return true;
    }

private:
    enum class State
    {
        Search,     // looking for the next FF
        Marker,     // after an FF
        LengthHigh, // a segment's length
        LengthLow,
        Skip, // inside a segment
        End,  // after the end marker
    };

    void OnMarker(unsigned char code)
    {
        if (code == 0xFF)
            return; // fill byte: the marker code is still to come
        if (code == 0xD9)
        {
            m_state = State::End;
            return;
        }
        // libjpeg stops at a second start marker or frame, but only once it has read every scan before it.
        if (code == 0xD8)
            m_refused = m_refused || ++m_starts > 1;
        if (IsFrame(code))
            m_refused = m_refused || ++m_frames > 1;
        if (HasSegment(code))
        {
            if (code == 0xDA)
                ++m_scans;
            m_refused = m_refused || IsRefusedCoding(code);
            m_state = State::LengthHigh;
        }
        else
            m_state = State::Search; // a stuffed FF, or a marker without a segment
    }

    State m_state = State::Search;
    size_t m_skip = 0;
    int m_scans = 0;
    int m_frames = 0;
    int m_starts = 0;
    bool m_refused = false;
};
} // namespace

std::optional<JpegOutcome> CheckJpegMarkers(const unsigned char* data, size_t size,
                                            const CCancelFlag* pCancel)
{
    CMarkerPass pass;
    for (size_t at = 0; at < size && !pass.ReachedEnd(); at += kJpegWindow)
    {
        if (IsCancelSet(pCancel))
            return JpegOutcome::Canceled;
        if (!pass.Feed(data + at, std::min(kJpegWindow, size - at)))
            return JpegOutcome::Refused;
    }
    if (!pass.ReachedEnd())
        return JpegOutcome::Refused;
    return std::nullopt; // for the decoder to judge
}
