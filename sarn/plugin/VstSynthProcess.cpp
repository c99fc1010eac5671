// Block processing and MIDI input of VstSynth (audio thread, except AddLiveNote).
#include "sarn/plugin/VstSynth.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace sarnparam;

namespace {

// Slots are MIDI note numbers, so the array passed in must have 128 entries.
bool anyKeyHeld(const bool* held)
{
    for (int k = 0; k < 128; ++k)
        if (held[k])
            return true;
    return false;
}

// A stored velocity of 0 marks a key as not held. With no key held the result is `previous`, so
// passing -1 turns the search into a test for "none", while passing an earlier result keeps that
// result.
int lowestHeldArpNote(const SarnEngine& e, int previous)
{
    for (int k = 0; k < 128; ++k)
        if (e.m_nArpHeldVel[k] != 0)
            return k;
    return previous;
}

bool anyArpNoteHeld(const SarnEngine& e) { return lowestHeldArpNote(e, -1) >= 0; }

} // namespace

// A push reported as Dropped raises m_nDropped. The counter is only a statistic, so relaxed order
// is enough.
void VstSynth::pushNote(int32_t offset, int32_t mask, uint8_t status, uint8_t note, uint8_t velocity, int room,
                        sarn::NoteQueue::Source source)
{
    if (m_queue.push(offset, mask, status, note, velocity, room, source) == sarn::NoteQueue::Push::Dropped)
        m_nDropped.fetch_add(1, std::memory_order_relaxed);
}

template <class Release>
void VstSynth::releaseEach(const sarn::NoteSet& notes, Release&& release)
{
    // This object stays alive until forEach has returned, so every push made by the callback
    // happens within its scope.
    const sarn::NoteQueue::HeldReleases held(m_queue);
    notes.forEach(release);
}

void VstSynth::AddNote(int status, int note, int offset, int velocity)
{
    note = std::clamp(note, 0, 127);
    // In mode 1 these notes take the odd bits (0xAA) and played keys take the even bits (0x55, see
    // handleMidi), so the two never share a mask bit. In other modes -1 sets all bits.
    const int32_t mask = (m_engine.m_nArpMode == 1) ? 0xAA : -1;
    // The arpeggiator's notes have room of their own beyond what the host may fill.
    pushNote(std::max(offset, 0), mask, static_cast<uint8_t>(status & 0xF0), static_cast<uint8_t>(note),
             static_cast<uint8_t>(velocity & 0x7F), kQueueTotal, sarn::NoteQueue::kArpeggiator);
}

// The offset argument is ignored: a live note has no position in the block, and drainLiveNotes
// places it at frame 0 of the sub-block that picks it up.
void VstSynth::AddLiveNote(int status, int note, int, int velocity)
{
    note = std::clamp(note, 0, 127);
    const uint8_t s = static_cast<uint8_t>(status & 0xF0);
    const LiveNote rec{s, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity & 0x7F)};
    // Full: a release is kept at the place it would have taken, any other note is dropped and
    // counted.
    if (s == 0x80 || velocity == 0)
        m_live.pushRelease(rec, note, 0);
    else if (m_live.push(rec) == platform::EventRing<LiveNote>::Push::Full)
        m_nDropped.fetch_add(1, std::memory_order_relaxed);
}

// Updates only the arpeggiator's table of held keys and queues nothing. Velocity 0 counts as not
// held even when `on` is true, and notes outside 0..127 are ignored.
void VstSynth::arpProcess(bool on, int note, int velocity)
{
    if (note >= 0 && note < 128)
        m_engine.m_nArpHeldVel[note] = on ? static_cast<uint8_t>(velocity & 0x7F) : 0;
}

VstInt32 VstSynth::processEvents(VstEvents* events)
{
    if (!events || events->numEvents <= 0)
        return 1;
    // Locking is deferred because this thread may already own the engine, and a std::mutex must
    // not be locked twice by the same thread.
    std::unique_lock<std::mutex> lock(m_engineMutex, std::defer_lock);
    const bool owner = ownsEngine();
    // try_lock keeps the audio thread from waiting for a load to finish.
    if (!owner && !lock.try_lock()) {
        // A program or bank is loading: the releases are kept as pending bits, every other
        // MIDI message is dropped and counted.
        for (VstInt32 k = 0; k < events->numEvents; ++k) {
            const VstEvent* ev = events->events[k];
            if (!ev || ev->type != kVstMidiType)
                continue;
            const auto* me = reinterpret_cast<const VstMidiEvent*>(ev);
            const uint8_t s = static_cast<uint8_t>(me->midiData[0]) & 0xF0;
            const uint8_t d1 = static_cast<uint8_t>(me->midiData[1]) & 0x7F;
            // A note-on with velocity 0 is a release in MIDI. The set keeps only the note number,
            // so repeated releases of one key collapse into one and their frame offsets are lost.
            if (s == 0x80 || (s == 0x90 && (me->midiData[2] & 0x7F) == 0))
                m_heldBackRelease.add(d1);
            else
                m_nDropped.fetch_add(1, std::memory_order_relaxed);
        }
        return 1;
    }
    // The owner id is stored only while the lock is held and is cleared below before the lock goes
    // out of scope. A call that found itself already the owner leaves both to its caller.
    if (!owner)
        m_engineOwner.store(std::this_thread::get_id());
    // Older releases go first. Handled after the new events, they could end a key that this batch
    // has just pressed again.
    flushHeldBackReleases();
    // No restart in this block yet, except one that a note beyond the last block set here.
    m_engine.m_nArpStartFrame = m_nArpStartCarried;
    // Carried from event to event within this call, so handleMidi still knows the last lowest key
    // once no key is held.
    int lowest = -1;
    for (VstInt32 k = 0; k < events->numEvents; ++k) {
        const VstEvent* ev = events->events[k];
        if (!ev || ev->type != kVstMidiType)
            continue;
        const auto* me = reinterpret_cast<const VstMidiEvent*>(ev);
        handleMidi(static_cast<uint8_t>(me->midiData[0]), static_cast<uint8_t>(me->midiData[1]) & 0x7F,
                   static_cast<uint8_t>(me->midiData[2]) & 0x7F, std::max<int32_t>(me->deltaFrames, 0), lowest);
    }
    if (m_pEditor)
        m_pEditor->KbUpdate();
    if (!owner)
        m_engineOwner.store(std::thread::id{});
    return 1;
}

// d1 indexes tables of 128 entries, so callers pass data bytes already masked to 7 bits. t is a
// frame offset of 0 or more. The engine must already be owned, since this changes its state
// directly and may call setProgram or setParameter.
void VstSynth::handleMidi(uint8_t status, uint8_t d1, uint8_t d2, int32_t t, int& lowest)
{
    SarnEngine& e = m_engine;
    const uint8_t s = status & 0xF0;
    switch (s) {
    case 0x80:
    case 0x90: {
        const bool on = (s == 0x90 && d2 > 0);
        m_bKeyHeld[d1] = on;
        // Other keys may still be down, so a release has to look through the whole table.
        if (!on)
            e.m_bKeyDown = anyKeyHeld(m_bKeyHeld);
        if (m_pEditor)
            m_pEditor->PressKeyFromEngine(d1, on);
        if (!e.m_bArpOn) {
            pushNote(t, -1, s, d1, d2);
            return;
        }
        // Read before this event changes the table, so it is the lowest key as it stood until now.
        // Both mono cases of mode 1 below compare against it.
        lowest = lowestHeldArpNote(e, lowest);
        const int mode = e.m_nArpMode;
        if (on) {
            // The first key restarts the arpeggio clock at its own frame; in mode 4 every press
            // does.
            if (!anyArpNoteHeld(e) || mode == 4) {
                e.m_dArpPos = 0.0;
                e.m_nArpTick = 0;
                e.m_nArpStartFrame = t;
            }
            // Must be read before the key is stored in the next line, or it would be true for
            // every press.
            const bool alreadyHeld = anyArpNoteHeld(e);
            e.m_nArpHeldVel[d1] = d2;
            // In mono mode 1 a further key queues no note; it only moves the pitch when it is the
            // new lowest. With 60 held, pressing 55 calls SetToPitch(55, 0x55), while pressing 64
            // only enters the table. In modes other than 1 and 4 a press also just fills the
            // table.
            if (mode == 1 && e.m_bMono && alreadyHeld) {
                if (lowest >= 0 && d1 < lowest)
                    e.SetToPitch(d1, 0x55);
            } else if (mode == 4) {
                pushNote(t, -1, s, d1, d2);
            } else if (mode == 1) {
                pushNote(t, 0x55, s, d1, d2);
            }
        } else {
            // Cleared first, so that the test for remaining keys and the search for the next
            // lowest no longer see this key.
            e.m_nArpHeldVel[d1] = 0;
            if (!anyArpNoteHeld(e))
                e.EndArpNotes(t);
            if (mode == 4) {
                pushNote(t, -1, s, d1, d2);
                return;
            }
            int32_t mask = -1;
            // Releasing the lowest key hands the pitch to the next one up. With 60 and 64 held,
            // releasing 60 calls SetToPitch(64, 0x55), and the release is queued with mask 0
            // instead of all bits.
            if (mode == 1 && e.m_bMono && d1 == lowest) {
                const int other = lowestHeldArpNote(e, -1);
                if (other >= 0) {
                    e.SetToPitch(other, 0x55);
                    mask = 0;
                }
            }
            // The status is written as 0x80, so a note-on with velocity 0 also goes out as a plain
            // release.
            pushNote(t, mask, 0x80, d1, d2);
        }
        return;
    }
    case 0xB0: {
        const int c = d1;
        // The target is taken in one step, so one armed by the editor meanwhile is not lost.
        int32_t target = m_nLearnTarget.load();
        // A target of -1 means nothing is being learned. Controllers 0 and 1 cannot be learned.
        // The message still goes on to the switch below.
        if (target >= 0 && c >= 2 && m_nLearnTarget.compare_exchange_strong(target, -1))
            learnController(c, target);
        const float v = static_cast<float>(d2) / 127.0f;
        switch (c) {
        case 0:
            // Changes the bank but keeps the place within it: at program 133, value 2 gives 2 *
            // 128 + 5 = 261.
            setProgram(d2 * 128 + curProgramValue() % 128);
            return;
        case 1:
            e.m_dModWheelTarget = d2 / 127.0;
            // A map entry of 255 means that no parameter is assigned to the controller.
            if (const uint8_t p = m_MIDIMap[1].load(std::memory_order_relaxed); p != 255)
                setParameter(p, v);
            return;
        case 2: e.m_dBreath = d2 / 127.0; return;
        case 4: e.m_dFoot = d2 / 127.0; return;
        case 11: e.m_dExpression = d2 / 127.0; return;
        // Values 0 to 63 mean the pedal is up, 64 to 127 that it is down.
        case 64: e.m_bPedalUp = d2 < 64; return;
        case 123:
            e.AllNotesOff(true);
            e.m_nArpStepShown = 0;
            return;
        default:
            if (const uint8_t p = m_MIDIMap[c].load(std::memory_order_relaxed); p != 255)
                setParameter(p, v);
            return;
        }
    }
    case 0xC0:
        setProgram(d1);
        return;
    case 0xD0:
        e.m_dAftertouch = d1 / 127.0;
        return;
    case 0xE0: {
        // d1 holds the low 7 bits and d2 the high 7, so b runs from -8192 to 8191. The centre, d1
        // = 0 and d2 = 64, gives b = 0, a parameter value of 0.5 and a wheel of 0.0; the lowest
        // position gives 0.0 and -1.0.
        const int b = d1 + 128 * d2 - 8192;
        setParameter(kPitchWheel, std::clamp(static_cast<float>(b) / 16384.0f + 0.5f, 0.0f, 1.0f));
        e.m_dPitchWheel = b / 8192.0;
        e.m_iBendTarget = b;
        return;
    }
    default:
        return;
    }
}

// Called from both processEvents and processSubBlock, so the releases go out with whichever gets
// the engine first after a load.
void VstSynth::flushHeldBackReleases()
{
    // Releases a load held back have not reached the held keys or the arpeggiator yet: they are
    // handled as the MIDI they came as, and go out after everything queued before them.
    if (m_heldBackRelease.empty())
        return;
    // The member is emptied before the notes are handled, so each release goes out once.
    const sarn::NoteSet held = std::exchange(m_heldBackRelease, sarn::NoteSet{});
    int lowest = -1;
    releaseEach(held, [&](int note) { handleMidi(0x80, static_cast<uint8_t>(note), 0, 0, lowest); });
    if (m_pEditor)
        m_pEditor->KbUpdate();
}

// Applies the editor's notes much as handleMidi applies the host's, but all at frame 0 and with
// the queue room limited to kQueueCapacity, which leaves the arpeggiator's extra room untouched.
void VstSynth::drainLiveNotes()
{
    SarnEngine& e = m_engine;
    constexpr sarn::NoteQueue::Source kKeyboard = sarn::NoteQueue::kKeyboard;
    // Once a record has found a key held, the clock is not restarted again in this drain. For
    // press, release, press from silence, the first press restarts it and the second does not.
    bool seenHeld = false;
    auto apply = [&](uint8_t status, uint8_t note, uint8_t velocity) {
        const bool on = status == 0x90 && velocity > 0;
        m_bKeyHeld[note] = on;
        if (!on)
            e.m_bKeyDown = anyKeyHeld(m_bKeyHeld);
        if (!e.m_bArpOn) {
            pushNote(0, -1, status, note, velocity, kQueueCapacity, kKeyboard);
            return;
        }
        if (!seenHeld) {
            if (anyArpNoteHeld(e)) {
                seenHeld = true;
            } else {
                e.m_dArpPos = 0.0;
                e.m_nArpTick = 0;
                e.m_nArpStartFrame = 0;
            }
        }
        e.m_nArpHeldVel[note] = on ? velocity : 0;
        if (!on && !anyArpNoteHeld(e))
            e.EndArpNotes(0);
        const int mode = e.m_nArpMode;
        if (mode == 4)
            pushNote(0, -1, status, note, velocity, kQueueCapacity, kKeyboard);
        else if (mode == 1 && on)
            pushNote(0, 0x55, status, note, velocity, kQueueCapacity, kKeyboard);
        else if (!on)
            pushNote(0, -1, 0x80, note, velocity, kQueueCapacity, kKeyboard);
    };
    // The records the ring held when the block began, and the releases that found it full at
    // their places among them (a release reaches the held keys and the arpeggiator as a released
    // key does).
    m_live.drain(
        kLiveCapacity, platform::EventRing<LiveNote>::kMaxReleases,
        [&](const LiveNote& rec, uint64_t) {
            // AddLiveNote stores whatever status it is given; anything but a press or a release is
            // ignored here.
            if (rec.status == 0x90 || rec.status == 0x80)
                apply(rec.status, rec.note, rec.velocity);
        },
        [&](int note, uint32_t, uint64_t) { apply(0x80, static_cast<uint8_t>(note), 0); });
}

void VstSynth::processReplacing(float**, float** out, VstInt32 n) { ProcessFrame(out, n, 1); }

void VstSynth::process(float**, float** out, VstInt32 n) { ProcessFrame(out, n, 0); }

void VstSynth::ProcessFrame(float** out, VstInt32 n, int replacing)
{
    if (!out || !out[0] || !out[1] || n <= 0)
        return;
    // If a load holds the engine, the block is filled with silence rather than waiting, and the
    // note queue is left as it is.
    std::unique_lock<std::mutex> lock(m_engineMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::memset(out[0], 0, sizeof(float) * static_cast<size_t>(n));
        std::memset(out[1], 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    m_engineOwner.store(std::this_thread::get_id());
    m_queue.beginRender(n);
    // The aux buffers limit how much can be rendered at once: with 512 frames of room, a block of
    // 1000 is split into 512 and 488. Both must be non-empty, or the loop would not advance.
    const int cap = static_cast<int>(std::min(m_aux[0].size(), m_aux[1].size()));
    for (int done = 0; done < n;) {
        const int k = std::min(n - done, cap);
        float* sub[2] = {out[0] + done, out[1] + done};
        processSubBlock(sub, k, replacing);
        done += k;
        // A clock restart later on counts its frame from the next sub-block's start, also one
        // beyond the host block: it falls in the next block (kept through its MIDI).
        if (m_engine.m_nArpStartFrame >= k)
            m_engine.m_nArpStartFrame -= k;
    }
    // What is left now counts from the next block's start. A restart at frame 1200 in that block
    // of 1000 becomes 688, then 200, and processEvents puts the 200 back.
    m_nArpStartCarried = m_engine.m_nArpStartFrame;
    m_queue.endRender();
    m_engineOwner.store(std::thread::id{});
}

// Renders from p up to `to` in slices of at most kMaxSlice and leaves p at the end. Nothing
// happens if p is already there, as with two notes on the same frame.
void VstSynth::renderStretch(float** out, float** aux, int& p, int to, int replacing)
{
    while (p < to) {
        const int k = std::min(to - p, SarnEngine::kMaxSlice);
        float* o[2] = {out[0] + p, out[1] + p};
        float* a[2] = {aux[0] + p, aux[1] + p};
        m_engine.RenderSlice(k, o, a, replacing);
        p += k;
    }
}

// Links the note queue to the engine for one sub-block. The position is kept between calls, so
// each renderTo continues where the last one stopped and a note takes effect after the audio
// before it has been rendered.
class VstSynth::BlockPlayer final : public sarn::NoteQueue::Player {
public:
    BlockPlayer(VstSynth& synth, float** out, float** aux, int replacing)
        : m_synth(synth), m_out(out), m_aux(aux), m_nReplacing(replacing)
    {
    }
    void renderTo(int frame) override { m_synth.renderStretch(m_out, m_aux, m_nPos, frame, m_nReplacing); }
    void noteOn(int note, int velocity, int32_t mask) override
    {
        m_synth.m_engine.NoteOn(note, velocity, mask);
        if (m_synth.m_pEditor)
            m_synth.m_pEditor->ShowArpPointer();
    }
    void noteOff(int note, int32_t mask) override { m_synth.m_engine.NoteOff(note, 0, mask); }

private:
    VstSynth& m_synth;
    float** m_out;
    float** m_aux;
    int m_nReplacing;
    int m_nPos = 0;
};

void VstSynth::processSubBlock(float** out, int n, int replacing)
{
    SarnEngine& e = m_engine;
    m_bInProcess = true;
    // The exchange clears the request as it reads it, so one request is carried out once.
    if (m_bAllNotesOffPending.exchange(false, std::memory_order_acquire)) {
        e.AllNotesOff(false);
        e.m_nArpStepShown = 0;
    }
    // Parameter changes come before the notes, so the notes meet the new values. Held-back
    // releases come before live notes, so that they cannot end a key pressed later.
    drainParameterQueue();
    flushHeldBackReleases();
    drainLiveNotes();

    VstTimeInfo* ti = getTimeInfo(kVstTempoValid);
    // The host may give no time info or no valid tempo; 120 is used then. The value is read back
    // from the engine afterwards, so m_dTempo matches what the engine keeps.
    m_dTempo = (ti && (ti->flags & kVstTempoValid)) ? ti->tempo : 120.0;
    e.SetTempo(m_dTempo);
    m_dTempo = e.m_dTempo;

    e.BeginBlock(n);
    // Runs before the queue is played, so notes added through AddNote can still sound in this
    // sub-block.
    if (e.m_bArpOn)
        e.ProcessArp(n);
    else
        e.m_dArpPos += 1.0;

    float* aux[2] = {m_aux[0].data(), m_aux[1].data()};
    BlockPlayer player(*this, out, aux, replacing);
    m_queue.play(n, player);
    // Renders what remains after the last note, or the whole sub-block if there was none.
    player.renderTo(n);

    e.EvaluateMM();
    e.FinishBlock(n, out, aux);
    // Copies of engine state that can be read without the engine lock. Each is stored on its own,
    // so a reader may see values from two different sub-blocks.
    m_bArpOnShown.store(e.m_bArpOn, std::memory_order_relaxed);
    m_bArpSyncShown.store(e.m_bArpSync, std::memory_order_relaxed);
    m_bKeyDownShown.store(e.m_bKeyDown, std::memory_order_relaxed);
    m_nArpStepShownPub.store(e.m_nArpStepShown, std::memory_order_relaxed);
    publishEngineIds();
    m_bInProcess = false;
}
