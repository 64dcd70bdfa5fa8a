// The JUCE modules' own sources come in through the module targets; this file only anchors the
// library so that it has a translation unit of its own.
#include <juce_core/juce_core.h>
