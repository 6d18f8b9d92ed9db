/*
 * Maps each command word to the operation it runs. The template row derives a row's inputs, result
 * kind and run function from the operation's own signature, and find_command_row searches the
 * finished table from the top.
 */
#include "cli/command_table.h"

#include "cli/command_row.h"
#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "exports/identity.h"
#include "exports/variants.h"

namespace orphy {

using command_rows::row;

// The row count must match command_table_size: one row too many does not compile, while a missing
// one leaves an empty word with a null run.
constinit const std::array<CommandRow, command_table_size> command_table{
    row<ea>("EA"),
    row<nea>("NEA"),
    row<ead>("EAD"),
    row<nead>("NEAD"),
    row<sa>("SA"),
    row<nsa>("NSA"),
    row<rsa>("RSA"),
    row<sad>("SAD"),
    row<nsad>("NSAD"),
    row<rsad>("RSAD"),
    row<eb>("EB"),
    row<neb>("NEB"),
    row<sb>("SB"),
    row<nsb>("NSB"),
    row<rsb>("RSB"),
    row<titre>("TITRE"),
    row<detail>("DETAIL"),
    row<stdea>("STDEA"),
    row<stdnea>("STDNEA"),
    row<stdead>("STDEAD"),
    row<stdeads>("STDEADS"),
    row<stdnead>("STDNEAD"),
    row<stdsa>("STDSA"),
    row<stdnsa>("STDNSA"),
    row<stdrsa>("STDRSA"),
    row<stdsad>("STDSAD"),
    row<stdsas>("STDSAS"),
    row<stdnsad>("STDNSAD"),
    row<stdrsad>("STDRSAD"),
    row<stdrsas>("STDRSAS"),
    row<stdeb>("STDEB"),
    row<stdneb>("STDNEB"),
    row<stdsb>("STDSB"),
    row<stdnsb>("STDNSB"),
    row<stdrsb>("STDRSB"),
    row<stdtitre>("STDTITRE"),
    row<stddetail>("STDDETAIL"),
};

// The comparison is case-sensitive, so "ea" finds nothing while "EA" does.
const CommandRow* find_command_row(std::string_view command_word) {
  for (const CommandRow& row : command_table) {
    if (row.word == command_word) return &row;
  }
  return nullptr;
}

}  // namespace orphy
