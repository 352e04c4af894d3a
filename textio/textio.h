// Text input and output of the program: the free-format reader, the free-format writer with the
// message channel, and the record-layout writer.
#pragma once

#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"
