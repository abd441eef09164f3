#pragma once
// The stored options that shape the image and symbol downloads: their values and bits.

// "imagesource": where card images come from.
constexpr int IMAGESOURCE_TESSARIL = 1;  // the Tessaril site, 223x310 with the whole rounded border
constexpr int IMAGESOURCE_ALTERNATE = 2; // the alternate image server: English only, 480x680

// "imageformat": the renditions written, a bit set (0: none chosen).
constexpr int IMAGEFORMAT_ORIGINALS = 0x1;
constexpr int IMAGEFORMAT_FULLS = 0x2; // partial border, no rounded corners
constexpr int IMAGEFORMAT_CROPS = 0x4; // just the artwork

// "subfolder": the folders of the image tree.
constexpr int SUBFOLDER_SET_MASK = 0x00F;       // the per-set folder:
constexpr int SUBFOLDER_SET_NAME = 0x000;       //   the card's full set name
constexpr int SUBFOLDER_SET_CODE = 0x001;       //   the set's alternate code (its code where none is given)
constexpr int SUBFOLDER_SET_NONE = 0x002;       //   no set folder
constexpr int SUBFOLDER_SET_ALTNAME = 0x003;    //   the set's alternate name (its name where none is given)
constexpr int SUBFOLDER_LANGUAGE_MASK = 0x0F0;  // the per-language folder inside the set folder:
constexpr int SUBFOLDER_LANGUAGE_NONE = 0x000;  //   none
constexpr int SUBFOLDER_LANGUAGE_NAME = 0x010;  //   the language's full name
constexpr int SUBFOLDER_LANGUAGE_CODE2 = 0x020; //   its two-letter code
constexpr int SUBFOLDER_LANGUAGE_CODE3 = 0x030; //   its three-letter code
constexpr int SUBFOLDER_CATEGORY = 0x100;       // a category folder above the set folder
constexpr int SUBFOLDER_FORMAT = 0x200;         // "Originals", "Fulls", "Crops" at the top of the tree

// "filename": how card image files are named.
constexpr int FILENAME_NAME_MASK = 0x003;          // named after:
constexpr int FILENAME_NAME_ID = 0x000;            //   the card's id
constexpr int FILENAME_NAME_NAME = 0x001;          //   the card's (Oracle English) name
constexpr int FILENAME_NAME_PRINTED = 0x002;       //   its printed name, or its name where that is empty
constexpr int FILENAME_ALTSUFFIX_MASK = 0x00C;     // the alternate-art suffix (not for files named by id):
constexpr int FILENAME_ALTSUFFIX_PLAIN = 0x000;    //   just the number
constexpr int FILENAME_ALTSUFFIX_PARENS = 0x004;   //   the number in parentheses
constexpr int FILENAME_ALTSUFFIX_BRACKETS = 0x008; //  the number in square brackets
constexpr int FILENAME_FULL_SUFFIX = 0x010;        // Fulls end in ".full.jpg" instead of ".jpg"
constexpr int FILENAME_ALTSUFFIX_SPACE = 0x020;    // a space before the alternate-art suffix
constexpr int FILENAME_KEEP_ORIGINALS = 0x040;     // Fulls of Planes and Schemes are the uncropped image
constexpr int FILENAME_SPLIT_UNDERSCORE = 0x100;   // "_" between the names of a split card, else nothing

// "symbolsize": the symbol sizes downloaded, a bit set (0: none chosen).
constexpr int SYMBOLSIZE_SMALL = 0x1;
constexpr int SYMBOLSIZE_MEDIUM = 0x2;
constexpr int SYMBOLSIZE_LARGE = 0x4;
