#pragma once

#include <QTextCodec>

/// An early start of a code page 852 codec, kept for source compatibility: it converts
/// nothing and nothing creates it. The codec in use is `CP852TextCodec`.
class CodePage852 : public QTextCodec
{
protected:
    CodePage852() = default;
};
