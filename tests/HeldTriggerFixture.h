#pragma once

#include "EditorFixture.h"
#include "engine/PresetManager.h"
#include "triggers/GlobalKey.h"
#include "triggers/MidiManager.h"

/** A trigger held down while the instance changes around it: its source, its
    key capture, its whole state. Talk that the press began must end with the
    release, never stay on. */
class HeldTriggerTest : public EditorTest
{
protected:
    static constexpr int triggerKey = 38;
    static constexpr int triggerNote = 60;

    enum class SourceChange { editorMenu, hostOnMessageThread, hostOnRenderThread };

    struct Rig
    {
        VarnockAudioProcessor& mic;
        VarnockAudioProcessor& output;
    };

    Rig makeRig (const char* behaviourSwitch, TriggerSource source)
    {
        auto& mic = addProcessor();
        auto& output = addProcessor();
        makeMicChannel (mic);
        makeOutputChannel (output);

        for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" })
            setParameter (mic, id, juce::String (id) == behaviourSwitch ? 1.0f : 0.0f);

        setParameter (mic, "Keyboard Key Code", (float) triggerKey);
        useSource (mic, source);
        mic.reinitializeGlobalKeyListener();

        // The key handler compares with the tree's copy, which follows on a timer;
        // a talk-off a behaviour change asked for lands first.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&mic]
        {
            return (int) mic.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == triggerKey;
        }));
        TestHelpers::pumpMessages (20);
        return { mic, output };
    }

    /** The source as a session or the editor's menu leaves it. */
    static void useSource (VarnockAudioProcessor& processor, TriggerSource source)
    {
        setParameter (processor, "Push To Talk Sources", (float) source);
        processor.triggerSource = (int) source;
    }

    void changeSource (VarnockAudioProcessor& processor, TriggerSource to, SourceChange how)
    {
        auto* parameter = processor.apvts.getParameter ("Push To Talk Sources");
        const auto normalised = parameter->convertTo0to1 ((float) to);

        switch (how)
        {
            case SourceChange::editorMenu:
                openEditor (processor).triggerSection->triggerSourceMenu.setSelectedItemIndex ((int) to, juce::sendNotificationSync);
                break;

            case SourceChange::hostOnMessageThread:
                parameter->setValueNotifyingHost (normalised);
                break;

            case SourceChange::hostOnRenderThread:
                // As the VST3 and LV2 wrappers apply a parameter change.
                std::thread ([parameter, normalised]
                {
                    parameter->setValue (normalised);
                    parameter->sendValueChangedMessageToListeners (normalised);
                }).join();

                // What the render thread handed over, delivered now rather than
                // when the pump's timer comes round on a loaded machine.
                processor.deliverHandoffs();
                break;
        }

        TestHelpers::pumpMessages (30);
    }

    void sendKey (bool down)
    {
        keyboard.send (triggerKey, down);
        TestHelpers::pumpMessages (10);
    }

    static void sendNote (VarnockAudioProcessor& processor, int note, bool on)
    {
        const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                : juce::MidiMessage::noteOff (1, note);
        processor.midiManager->handleMessageFrom ("dev-1", "Keys", message);
        TestHelpers::pumpMessages (10);
    }

    static bool talks (const VarnockAudioProcessor& processor)
    {
        return processor.talkSectionParameter->get();
    }

    /** Waits for the re-arm a restore or a preset load posts: the old capture
        stops and a new one runs. */
    bool waitForRearm (int stopsBefore)
    {
        return TestHelpers::pumpUntil ([this, stopsBefore]
        {
            return keyboard.stopCount() > stopsBefore && keyboard.runningCount() == 1;
        });
    }

    FakeKeyboard keyboard;
};

