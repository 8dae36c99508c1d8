#pragma once

// The patch runtime: everything generated patch code and the plug-in need, without JUCE.
//
// How a patch plugs in
// 1. The patch's top class derives from RNBO::PatcherInterfaceImpl (engine link, parameter-event
//    defaults) and implements RNBO::PatcherInterface: initialize, prepareToProcess, process, the
//    parameter operations, savePresetState/loadPresetState, and whichever RNBO::EventTarget operations
//    it needs (processClockEvent, onNumberMessage, onListMessage, onBangMessage, onBufferUpdate, ...).
//    Children may use the same base; their parent links them with setEngineAndPatcher.
// 2. The patch offers a factory, RNBO::PatcherFactoryFunctionPtr: `PatcherInterface* makeTopPatcher()`.
// 3. RNBO::CoreObject (or the JUCE adapter RNBO::JuceAudioProcessor, RNBO_JuceAudioProcessor.h) is built
//    with that factory. It links the patcher to the engine, calls initialize once (events the patch
//    schedules there run in the first processed block, in scheduling order), prepares it with
//    prepareToProcess and drives process on the audio thread.
// 4. Patch code reaches the engine through getEngine() (RNBO::EngineInterface): current time, clock
//    events, parameter re-sends, parameter/preset/data-reference notices, outgoing messages.
//
// Event order: one queue ordered by time, FIFO among equal times for every kind (clock, parameter,
// message, preset, buffer update). Events due in a block are delivered before the block is processed,
// with the engine time at the block's start; the patch turns (event time - engine time) into its
// sample offset.

#include "platform/rnbo/RNBO_BinaryData.h"
#include "platform/rnbo/RNBO_CoreObject.h"
#include "platform/rnbo/RNBO_DataRef.h"
#include "platform/rnbo/RNBO_Events.h"
#include "platform/rnbo/RNBO_List.h"
#include "platform/rnbo/RNBO_ParameterInfo.h"
#include "platform/rnbo/RNBO_PatcherInterface.h"
#include "platform/rnbo/RNBO_PatcherState.h"
#include "platform/rnbo/RNBO_Types.h"
