// Preprocessed at configure time: one line "ZELUSER_SLOT kind family name" per slot, from
// which the build makes one default object per non-sample slot.
#define ZELUSER_SAMPLE(family, name) ZELUSER_SLOT sample family name
#define ZELUSER_EMPTY(family, name, text) ZELUSER_SLOT empty family name
#define ZELUSER_SILENT(family, name) ZELUSER_SLOT silent family name
#define ZELUSER_FORWARD(family, name, target) ZELUSER_SLOT forward family name
#include "zeluser/slot_list.def"
