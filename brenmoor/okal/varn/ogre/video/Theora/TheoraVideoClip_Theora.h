#pragma once
// The clip that decodes an Ogg file carrying a Theora video stream. Files are
// read through Ogre's resource groups in 4096-byte blocks; videos play without
// sound and without seeking, and loop by rewinding to the start of the file.
//
// Every operation runs on the thread that holds m_threadAccessMutex (a
// decoding worker, or the thread that loads a clip at once).
#include "varn/ogre/video/TheoraVideoClip.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <string>

class TheoraVideoClip_Theora : public TheoraVideoClip
{
public:
    // preload: read the whole file into memory when it is opened.
    TheoraVideoClip_Theora(const std::string& name, TheoraOutputMode outputMode, int32_t numPrecachedFrames,
                           bool usePower2Stride, bool preload);
    ~TheoraVideoClip_Theora() override;

    // Opens the file, reads its headers, creates the decoder and the frame
    // queue and finds the length of the video. Nothing escapes: a file that
    // cannot be opened, holds no Theora stream or has broken headers is
    // logged and leaves the clip failed (see HasLoadFailed). Does nothing once
    // the clip is loaded or has failed.
    void Load() override;
    bool ReadData() override;
    void Restart() override;
    std::string GetDecoderName() override;
    bool DecodeNextFrame() override;

    // The load failed: the clip has no decoder, an empty frame queue and
    // counts as ended (IsDone), so it is never scheduled and never shown.
    bool HasLoadFailed() const { return m_loadFailed; }
    bool GetPreload() const { return m_preload; }
    // Frame number of the last frame decoded; -1 before the first.
    int32_t GetLastDecodedFrameNumber() const { return m_lastDecodedFrame; }

private:
    // Load's work; header errors leave it as _TheoraGenericException.
    void LoadOrThrow();
    void ReadHeaders();
    // Logs why the load failed and leaves the clip ended without frames.
    void FailLoad(const std::string& reason, int32_t line);
    // Reads up to size bytes of the file into the sync state; the count read.
    int32_t ReadBlock(int32_t size);
    // Counts the frames from the pages in the last 200 KiB of the file.
    void FindFrameCount();
    // Gives a page to the Theora stream when it belongs to it.
    void PageToTheoraStream(ogg_page& page);

    ogg_sync_state m_syncState;
    ogg_page m_page;
    ogg_stream_state m_vorbisStream;
    ogg_stream_state m_theoraStream;
    th_info m_theoraInfo;
    th_comment m_theoraComment;
    th_setup_info* m_theoraSetup;
    th_dec_ctx* m_decoder;
    vorbis_info m_vorbisInfo;
    vorbis_dsp_state m_vorbisDspState;
    vorbis_block m_vorbisBlock;
    vorbis_comment m_vorbisComment;
    int32_t m_theoraHeaders;
    int32_t m_vorbisHeaders;
    int32_t m_lastDecodedFrame;
    bool m_preload;
    bool m_loadFailed;
    // A frame came out since the last rewind (or the load). A looping file
    // that yields none is rewound without claiming to have done work, so
    // its worker rests between rewinds instead of spinning on it.
    bool m_frameSinceRestart;
};
