// The standard capability order of the compiled format. A description stores capabilities by
// position only, so these tables are what gives them names.
#include "runner/term/cap_names.hpp"

namespace runner {

// Eight names a row, each row led by the position of its first.
// clang-format off
const std::array<std::string_view, boolean_cap_count> boolean_cap_names = {
    /*   0 */ "bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc",
    /*   8 */ "km", "hs", "in", "da", "db", "mir", "msgr", "os",
    /*  16 */ "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts",
    /*  24 */ "nrrmc", "npc", "ndscr", "ccc", "bce", "hls", "xhpa", "crxm",
    /*  32 */ "daisy", "xvpa", "sam", "cpix", "lpix", "OTbs", "OTns", "OTnc",
    /*  40 */ "OTMT", "OTNL", "OTpt", "OTxr",
};

// The index in this array is the capability's position in the compiled format, so an entry's place
// matters as much as its text. The row led by 8 starts at nlab, which puts colors at 13. Adding,
// dropping or swapping an entry in the middle gives every shifted position a wrong name. A list
// that is too short still compiles, because std::array fills the rest with empty views, while one
// that is too long is rejected. DescribedTerminal looks up "colors" by this exact spelling, and
// without it takes the colour count as 0, so set_foreground answers false for every colour.
const std::array<std::string_view, number_cap_count> number_cap_names = {
    /*   0 */ "cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl",
    /*   8 */ "nlab", "lh", "lw", "ma", "wnum", "colors", "pairs", "ncv",
    /*  16 */ "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins",
    /*  24 */ "orc", "orl", "orhi", "orvi", "cps", "widcs", "btns", "bitwin",
    /*  32 */ "bitype", "OTug", "OTdC", "OTdN", "OTdB", "OTdT", "OTkn",
};

// Positions 1, 6, 7 and 148 to 268 (back-tab key through F63) carry their long name: nothing
// looks them up, and the names the terminals need (sgr0, sgr, op, setaf, setab) stay short.
const std::array<std::string_view, string_cap_count> string_cap_names = {
    /*   0 */ "cbt", "bell", "cr", "csr", "tbc", "clear",
    /*   6 */ "clr_eol", "clr_eos", "hpa", "cmdch", "cup", "cud1",
    /*  12 */ "home", "civis", "cub1", "mrcup", "cnorm", "cuf1",
    /*  18 */ "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl",
    /*  24 */ "hd", "smacs", "blink", "bold", "smcup", "smdc",
    /*  30 */ "dim", "smir", "invis", "prot", "rev", "smso",
    /*  36 */ "smul", "ech", "rmacs", "sgr0", "rmcup", "rmdc",
    /*  42 */ "rmir", "rmso", "rmul", "flash", "ff", "fsl",
    /*  48 */ "is1", "is2", "is3", "if", "ich1", "il1",
    /*  54 */ "ip", "kbs", "ktbc", "kclr", "kctab", "kdch1",
    /*  60 */ "kdl1", "kcud1", "krmir", "kel", "ked", "kf0",
    /*  66 */ "kf1", "kf10", "kf2", "kf3", "kf4", "kf5",
    /*  72 */ "kf6", "kf7", "kf8", "kf9", "khome", "kich1",
    /*  78 */ "kil1", "kcub1", "kll", "knp", "kpp", "kcuf1",
    /*  84 */ "kind", "kri", "khts", "kcuu1", "rmkx", "smkx",
    /*  90 */ "lf0", "lf1", "lf10", "lf2", "lf3", "lf4",
    /*  96 */ "lf5", "lf6", "lf7", "lf8", "lf9", "rmm",
    /* 102 */ "smm", "nel", "pad", "dch", "dl", "cud",
    /* 108 */ "ich", "indn", "il", "cub", "cuf", "rin",
    /* 114 */ "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4",
    /* 120 */ "mc5", "rep", "rs1", "rs2", "rs3", "rf",
    /* 126 */ "rc", "vpa", "sc", "ind", "ri", "sgr",
    /* 132 */ "hts", "wind", "ht", "tsl", "uc", "hu",
    /* 138 */ "iprog", "ka1", "ka3", "kb2", "kc1", "kc3",
    /* 144 */ "mc5p", "rmp", "acsc", "pln", "key_btab", "enter_xon_mode",
    /* 150 */ "exit_xon_mode", "enter_am_mode", "exit_am_mode", "xon_character", "xoff_character", "ena_acs",
    /* 156 */ "label_on", "label_off", "key_beg", "key_cancel", "key_close", "key_command",
    /* 162 */ "key_copy", "key_create", "key_end", "key_enter", "key_exit", "key_find",
    /* 168 */ "key_help", "key_mark", "key_message", "key_move", "key_next", "key_open",
    /* 174 */ "key_options", "key_previous", "key_print", "key_redo", "key_reference", "key_refresh",
    /* 180 */ "key_replace", "key_restart", "key_resume", "key_save", "key_suspend", "key_undo",
    /* 186 */ "key_sbeg", "key_scancel", "key_scommand", "key_scopy", "key_screate", "key_sdc",
    /* 192 */ "key_sdl", "key_select", "key_send", "key_seol", "key_sexit", "key_sfind",
    /* 198 */ "key_shelp", "key_shome", "key_sic", "key_sleft", "key_smessage", "key_smove",
    /* 204 */ "key_snext", "key_soptions", "key_sprevious", "key_sprint", "key_sredo", "key_sreplace",
    /* 210 */ "key_sright", "key_srsume", "key_ssave", "key_ssuspend", "key_sundo", "req_for_input",
    /* 216 */ "key_f11", "key_f12", "key_f13", "key_f14", "key_f15", "key_f16",
    /* 222 */ "key_f17", "key_f18", "key_f19", "key_f20", "key_f21", "key_f22",
    /* 228 */ "key_f23", "key_f24", "key_f25", "key_f26", "key_f27", "key_f28",
    /* 234 */ "key_f29", "key_f30", "key_f31", "key_f32", "key_f33", "key_f34",
    /* 240 */ "key_f35", "key_f36", "key_f37", "key_f38", "key_f39", "key_f40",
    /* 246 */ "key_f41", "key_f42", "key_f43", "key_f44", "key_f45", "key_f46",
    /* 252 */ "key_f47", "key_f48", "key_f49", "key_f50", "key_f51", "key_f52",
    /* 258 */ "key_f53", "key_f54", "key_f55", "key_f56", "key_f57", "key_f58",
    /* 264 */ "key_f59", "key_f60", "key_f61", "key_f62", "key_f63", "el1",
    /* 270 */ "mgc", "smgl", "smgr", "fln", "sclk", "dclk",
    /* 276 */ "rmclk", "cwin", "wingo", "hup", "dial", "qdial",
    /* 282 */ "tone", "pulse", "hook", "pause", "wait", "u0",
    /* 288 */ "u1", "u2", "u3", "u4", "u5", "u6",
    /* 294 */ "u7", "u8", "u9", "op", "oc", "initc",
    /* 300 */ "initp", "scp", "setf", "setb", "cpi", "lpi",
    /* 306 */ "chr", "cvr", "defc", "swidm", "sdrfq", "sitm",
    /* 312 */ "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm",
    /* 318 */ "ssupm", "sum", "rwidm", "ritm", "rlm", "rmicm",
    /* 324 */ "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1",
    /* 330 */ "mcub1", "mcuf1", "mvpa", "mcuu1", "porder", "mcud",
    /* 336 */ "mcub", "mcuf", "mcuu", "scs", "smgb", "smgbp",
    /* 342 */ "smglp", "smgrp", "smgt", "smgtp", "sbim", "scsd",
    /* 348 */ "rbim", "rcsd", "subcs", "supcs", "docr", "zerom",
    /* 354 */ "csnm", "kmous", "minfo", "reqmp", "getm", "setaf",
    /* 360 */ "setab", "pfxl", "devt", "csin", "s0ds", "s1ds",
    /* 366 */ "s2ds", "s3ds", "smglr", "smgtb", "birep", "binel",
    /* 372 */ "bicr", "colornm", "defbi", "endbi", "setcolor", "slines",
    /* 378 */ "dispc", "smpch", "rmpch", "smsc", "rmsc", "pctrm",
    /* 384 */ "scesc", "scesa", "ehhlm", "elhlm", "elohlm", "erhlm",
    /* 390 */ "ethlm", "evhlm", "sgr1", "slength", "OTi2", "OTrs",
    /* 396 */ "OTnl", "OTbc", "OTko", "OTma", "OTG2", "OTG3",
    /* 402 */ "OTG1", "OTG4", "OTGR", "OTGL", "OTGU", "OTGD",
    /* 408 */ "OTGH", "OTGV", "OTGC", "meml", "memu", "box1",
};

// clang-format on

}  // namespace runner
