// Preprocessed at configure time: one "ZELUSER_SLOT kind family name [text or target]
// ZELUSER_END" per slot, from which the build makes one default object per non-sample slot.
#define ZELUSER_SAMPLE(family, name) ZELUSER_SLOT sample family name ZELUSER_END
#define ZELUSER_EMPTY(family, name, text) ZELUSER_SLOT empty family name text ZELUSER_END
#define ZELUSER_SILENT(family, name) ZELUSER_SLOT silent family name ZELUSER_END
#define ZELUSER_FORWARD(family, name, target) ZELUSER_SLOT forward family name target ZELUSER_END
#include "zeluser/slot_list.def"
