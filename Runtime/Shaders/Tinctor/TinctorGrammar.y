%code {
// The Tinctor grammar: one shader text into its parsed form. Render state goes into a stack of
// scopes, so commands of a Category or SubShader reach every pass inside it.
#include "Shaders/Tinctor/TinctorParserState.h"
#include "Shaders/Tinctor/TinctorParser.h"

#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "GfxDevice/GpuProgram.h"

#include <climits>
#include <cstdio>
#include <cstring>

using namespace Tinctor;

int tinctor_yylex();
static void tinctor_yyerror(const char* message) { TinctorParseError(message); }

namespace
{
std::vector<uint32_t> gReductions;

ParserContext& C() { return GetParserContext(); }
int PropertyId(const char* name) { return FastPropertyName(name).index; }
TinctorPodValue Fixed(float v) { return TinctorPodValue{v, -1}; }
// A number of the text where an integer is wanted (an index, a count, a level of detail): values
// beyond the int range saturate and a NaN reads as 0, so no text makes the conversion undefined.
int NumberToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}
TinctorPodValue FromProperty(const char* name) { return TinctorPodValue{0.0f, PropertyId(name)}; }
void Warn(const char* message) { C().errors->Add(message, GetScannerLine(), true); }
void Error(const char* message) { C().errors->Add(message, GetScannerLine(), false); }
QorvaStr Upper(const char* text)
{
    QorvaStr s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}
void SetColor(ParsedColor& target) { target = C().color; }
uint32_t Combiner(int scale, int first, int op, int second)
{
    return uint32_t(scale) << 24 | uint32_t(first & 0xFF) << 16 | uint32_t(op & 0xFF) << 8 | uint32_t(second & 0xFF);
}
void InsertTags(ParsedTagMap& into, const ParsedTagMap& from)
{
    for (const auto& kv : from)
        into.insert(kv);
}
}  // namespace

// Every production counts its reductions (the rule number is yyn while an action runs).
// Rules are numbered 1 to YYNRULES, so the counts are indexed up to YYNRULES.
#define R do { if (gReductions.size() < size_t(YYNRULES + 1)) gReductions.assign(YYNRULES + 1, 0); ++gReductions[yyn]; } while (0)
}

%define api.prefix {tinctor_yy}
%define parse.trace

%code requires {
#include "Shaders/Tinctor/ParsedShader.h"
// A state value as the parser stack holds it (the stack's union needs a trivial type).
struct TinctorPodValue
{
    float value;
    int propertyId;
    operator Tinctor::ParsedValue() const { return Tinctor::ParsedValue{value, propertyId}; }
};
}
// "+ -" reads as the removed combiner form, not as "+" and a negated source (likewise after "*" and "+").
%expect 1

%union {
    int code;
    float number;
    char* text;
    TinctorPodValue value;
    void* ptr;
    Tinctor::ParsedPropertyList* props;
    std::vector<QorvaStr>* strings;
    Tinctor::ParsedTagMap* tags;
    Tinctor::ParsedChannelBindings* binds;
    Tinctor::ParsedSubShader* subshader;
    Tinctor::ParsedPass* pass;
    Tinctor::ParsedGrabPass* grab;
    Tinctor::ParsedTextureStage* stage;
    std::vector<Tinctor::ParsedTextureStage>* stages;
    std::vector<Tinctor::ParsedPass*>* passes;
    Tinctor::ParsedProgram* program;
    Tinctor::ParsedSubProgram* subprogram;
    Tinctor::ParsedTextureDefault* texdefault;
}

%token <text> TK_IDENTIFIER TK_STRING TK_BRACKETNAME
%token <number> TK_NUMBER
%token <code> TK_CULLFACE TK_BLENDFACTOR TK_BLENDOPVAL TK_TEXDIM TK_COMBSRC TK_TEXGENMODE TK_VCHANNEL TK_CMPFUNC
%token <code> TK_COLORMASKVAL TK_CMATMODE TK_FOGMODE TK_STENCILOP
%token TK_PROPERTIES TK_RANGE TK_BIND TK_BINDCHANNELS TK_TAGS TK_LOD TK_SHADER TK_SUBSHADER TK_CATEGORY
%token TK_FALLBACK TK_DEPENDENCY TK_CUSTOMEDITOR TK_ON TK_OFF TK_SEPARATESPECULAR TK_OFFSET TK_NAME TK_ZWRITE
%token TK_ZTEST TK_ALPHATEST TK_FOG TK_STENCIL TK_COLORMASK TK_ALPHATOMASK TK_CULL TK_MATERIAL TK_AMBIENT
%token TK_DIFFUSE TK_SPECULAR TK_EMISSION TK_SHININESS TK_BLEND TK_BLENDOP TK_COLORMATERIAL TK_COLOR TK_LIGHTING
%token TK_PASS TK_GRABPASS TK_USEPASS TK_PROGRAM TK_SUBPROGRAM TK_GPUPROGRAMID
%token TK_SETTEXTURE TK_FLOATTYPE TK_VECTOR TK_MATRIX TK_MATRIXHALF TK_KEYWORDS TK_CONSTBUFFER TK_BINDCB
%token TK_SETBUFFER TK_GPUPROGRAMINDEX TK_VECTORINT TK_SCALARINT TK_VECTORBOOL TK_SCALARBOOL TK_VECTORHALF
%token TK_SCALARHALF TK_VECTORSHORT TK_SCALARSHORT
%token TK_CONSTANTCOLOR TK_COMBINE TK_ONE TK_QUAD TK_DOUBLE TK_LERP TK_DOT3 TK_DOT3RGBA TK_LIGHTMAPMODE TK_TEXGEN
%token TK_MODE TK_DENSITY
%token TK_REF TK_READMASK TK_WRITEMASK TK_COMP TK_COMPFRONT TK_COMPBACK TK_SPASS TK_SFAIL TK_SZFAIL
%token TK_SPASSFRONT TK_SFAILFRONT TK_SZFAILFRONT TK_SPASSBACK TK_SFAILBACK TK_SZFAILBACK

%type <props> properties property_list
%type <strings> attributes strings
%type <tags> tag_list
%type <binds> channel_binds
%type <subshader> subshader
%type <passes> pass_list
%type <pass> pass
%type <grab> grab_items
%type <stages> texture_stages
%type <stage> combiner_commands
%type <program> program_body
%type <subprogram> subprogram_items
%type <value> value toggle compare factor operation stencil_op
%type <code> combiner source scale combiner_op vector_keyword matrix_keyword

%destructor { delete $$; } <props> <strings> <tags> <binds> <subshader> <pass> <grab> <stages> <stage> <program> <subprogram>
// A pass list dropped by error recovery owns the passes already built into it.
%destructor { if ($$) { for (Tinctor::ParsedPass* p : *$$) delete p; } delete $$; } <passes>

%%

shader:
    TK_SHADER TK_STRING shader_name '{' properties properties_done shader_items '}' { R; (void)$5; }
    ;

shader_name:
    %empty { R; C().result->name = $<text>0; GetCurrentShaderName() = $<text>0; }
    ;

properties_done:
    %empty
        {
            R;
            if ($<props>0)
            {
                C().result->SetProperties(*$<props>0);
                delete $<props>0;
                $<props>0 = nullptr;
            }
        }
    ;

properties:
    %empty { R; $$ = nullptr; }
  | TK_PROPERTIES '{' property_list '}' { R; $$ = $3; }
    ;

property_list:
    %empty { R; $$ = new ParsedPropertyList(); }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_COLOR ')' '=' default_vector
        { R; $$ = $1; $$->AddColor($3, $5, $2, C().vector); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_FLOATTYPE ')' '=' default_vector
        { R; $$ = $1; $$->AddVector($3, $5, $2, C().vector); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_VECTOR ')' '=' default_vector
        { R; $$ = $1; $$->AddVector($3, $5, $2, C().vector); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_FLOATTYPE ')' '=' TK_NUMBER
        { R; $$ = $1; $$->AddFloat($3, $5, $2, $10); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_RANGE '(' TK_NUMBER ',' TK_NUMBER ')' ')' '=' TK_NUMBER
        { R; $$ = $1; $$->AddRange($3, $5, $2, $15, $9, $11); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_TEXDIM ')' '=' TK_STRING
        { R; $$ = $1; ParsedTextureDefault d; d.name = $10; d.dimension = $7; $$->AddTexture($3, $5, $2, d); delete $2; }
  | property_list attributes TK_IDENTIFIER '(' TK_STRING ',' TK_TEXDIM ')' '=' TK_STRING '{' texture_options '}'
        { R; $$ = $1; ParsedTextureDefault d; d.name = $10; d.dimension = $7; $$->AddTexture($3, $5, $2, d); delete $2; }
    ;

attributes:
    %empty { R; $$ = new std::vector<QorvaStr>(); }
  | attributes TK_BRACKETNAME { R; $$ = $1; $$->push_back($2); }
    ;

default_vector:
    '(' TK_NUMBER ',' TK_NUMBER ',' TK_NUMBER ',' TK_NUMBER ')'
        { R; float* v = C().vector; v[0] = $2; v[1] = $4; v[2] = $6; v[3] = $8; }
  | '(' TK_NUMBER ',' TK_NUMBER ',' TK_NUMBER ')'
        { R; float* v = C().vector; v[0] = $2; v[1] = $4; v[2] = $6; v[3] = 1.0f; }
    ;

texture_options:
    %empty { R; }
  | texture_options TK_TEXDIM { R; }
  | texture_options TK_TEXGEN TK_TEXGENMODE { R; Warn("Fixed function TexGen used; it doesn't do anything now"); }
  | texture_options TK_MATRIX TK_BRACKETNAME
        {
            R;
            char message[512];
            snprintf(message, sizeof(message), "Fixed function texture matrix '%s' used; they don't do anything now", $3);
            Warn(message);
        }
  | texture_options TK_LIGHTMAPMODE { R; }
    ;

shader_items:
    %empty { R; }
  | shader_items category { R; }
  | shader_items subshader { R; if ($2) C().result->subShaders.push_back($2); }
  | shader_items TK_FALLBACK TK_STRING { R; C().result->fallback = $3; }
  | shader_items TK_FALLBACK TK_STRING ',' TK_NUMBER { R; C().result->fallback = $3; }
  | shader_items TK_FALLBACK TK_OFF { R; C().result->fallbackOff = true; }
  | shader_items TK_DEPENDENCY TK_STRING '=' TK_STRING
        { R; C().result->dependencies.push_back(ParsedDependency{$3, $5}); }
  | shader_items TK_CUSTOMEDITOR TK_STRING { R; C().result->customEditor = $3; }
    ;

open_scope:
    %empty { R; C().PushCopy(); }
    ;

category:
    TK_CATEGORY '{' open_scope state_commands shader_items '}' { R; C().Pop(); }
    ;

subshader:
    TK_SUBSHADER '{' open_scope pass_list '}'
        {
            R;
            ParsedSubShader* s = new ParsedSubShader();
            s->tags = C().Top().tags;
            s->lod = C().Top().lod;
            s->passes.swap(*$4);
            delete $4;
            C().Pop();
            $$ = s;
        }
    ;

pass_list:
    state_commands pass { R; $$ = new std::vector<ParsedPass*>(); if ($2) $$->push_back($2); }
  | pass_list state_commands pass { R; $$ = $1; if ($3) $$->push_back($3); }
    ;

pass_begin:
    %empty { R; C().PushCopy(); C().ClearProgramSlots(); }
    ;

pass:
    TK_PASS '{' pass_begin state_commands texture_stages '}'
        {
            R;
            ParsedNormalPass* p = new ParsedNormalPass();
            p->state.CopyFrom(C().Top());
            p->textureStages.swap(*$5);
            delete $5;
            for (int i = 0; i < kParsedProgramSlotCount; ++i)
            {
                p->programs[i] = C().programSlots[i];
                C().programSlots[i] = nullptr;
            }
            C().Pop();
            $$ = p;
        }
  | TK_GRABPASS '{' grab_items '}' { R; $$ = $3; }
  | TK_USEPASS TK_STRING { R; ParsedUsePass* p = new ParsedUsePass(); p->passName = $2; $$ = p; }
    ;

grab_items:
    %empty { R; $$ = new ParsedGrabPass(); }
  | grab_items TK_TAGS '{' tag_list '}' { R; $$ = $1; InsertTags($$->tags, *$4); delete $4; }
  | grab_items TK_NAME TK_STRING { R; $$ = $1; $$->name = Upper($3); }
  | grab_items TK_STRING { R; $$ = $1; $$->textureName = $2; }
    ;

tag_list:
    %empty { R; $$ = new ParsedTagMap(); }
  | tag_list TK_IDENTIFIER '=' TK_IDENTIFIER { R; $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); }
  | tag_list TK_STRING '=' TK_STRING { R; $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); }
    ;

state_commands:
    %empty { R; }
  | state_commands state_command { R; }
    ;

state_command:
    TK_LOD TK_NUMBER { R; C().Top().lod = NumberToInt($2); }
  | TK_NAME TK_STRING { R; C().Top().name = Upper($2); }
  | TK_TAGS '{' tag_list '}' { R; InsertTags(C().Top().tags, *$3); delete $3; }
  | TK_BINDCHANNELS '{' channel_binds '}' { R; C().Top().channels.Merge(*$3); delete $3; }
  | TK_MATERIAL '{' open_block material_commands '}'
        { R; ParsedState& block = C().Top(); ParsedState::TakeMaterial(block, *C().scopes[C().scopes.size() - 2]); C().Pop(); }
  | TK_FOG '{' open_block fog_commands '}'
        { R; ParsedState& block = C().Top(); ParsedState::TakeFog(block, *C().scopes[C().scopes.size() - 2]); C().Pop(); }
  | TK_STENCIL '{' open_block stencil_commands '}'
        { R; ParsedState& block = C().Top(); ParsedState::TakeStencil(block, *C().scopes[C().scopes.size() - 2]); C().Pop(); }
  | TK_COLOR colour { R; SetColor(C().Top().color); }
  | TK_LIGHTING TK_ON { R; C().Top().lighting = true; }
  | TK_LIGHTING TK_OFF { R; C().Top().lighting = false; }
  | TK_SEPARATESPECULAR TK_ON { R; C().Top().separateSpecular = true; }
  | TK_SEPARATESPECULAR TK_OFF { R; C().Top().separateSpecular = false; }
  | TK_ALPHATOMASK toggle { R; C().Top().alphaToMask = $2; }
  | TK_ZWRITE toggle { R; C().Top().zWrite = $2; }
  | TK_ZTEST compare { R; C().Top().zTest = $2; }
  | TK_ZTEST TK_ON { R; C().Top().zTest = Fixed(4); }
  | TK_ZTEST TK_OFF { R; C().Top().zTest = Fixed(0); }
  | TK_CULL TK_CULLFACE { R; C().Top().cull = Fixed(static_cast<float>($2)); }
  | TK_CULL TK_BRACKETNAME { R; C().Top().cull = FromProperty($2); }
  | TK_CULL TK_OFF { R; C().Top().cull = Fixed(0); }
  | TK_COLORMASK TK_COLORMASKVAL { R; C().Top().colorMask = Fixed(static_cast<float>($2)); }
  | TK_COLORMASK TK_BRACKETNAME { R; C().Top().colorMask = FromProperty($2); }
  | TK_COLORMASK TK_OFF { R; C().Top().colorMask = Fixed(0); }
  | TK_COLORMATERIAL TK_CMATMODE { R; C().Top().colorMaterial = $2; }
  | TK_ALPHATEST compare value
        { R; C().Top().alphaTestFunction = NumberToInt($2.value); C().Top().alphaTestRef = $3; }
  | TK_ALPHATEST TK_ON value { R; C().Top().alphaTestFunction = 4; C().Top().alphaTestRef = $3; }
  | TK_ALPHATEST TK_OFF { R; C().Top().alphaTestFunction = 0; }
  | TK_BLEND factor factor
        { R; ParsedState& s = C().Top(); s.blendSrc = s.blendSrcAlpha = $2; s.blendDst = s.blendDstAlpha = $3; }
  | TK_BLEND factor factor ',' factor factor
        { R; ParsedState& s = C().Top(); s.blendSrc = $2; s.blendDst = $3; s.blendSrcAlpha = $5; s.blendDstAlpha = $6; }
  | TK_BLEND TK_OFF
        { R; ParsedState& s = C().Top(); s.blendSrc = s.blendSrcAlpha = Fixed(1); s.blendDst = s.blendDstAlpha = Fixed(0); }
  | TK_BLENDOP operation { R; C().Top().blendOpColor = C().Top().blendOpAlpha = $2; }
  | TK_BLENDOP operation ',' operation { R; C().Top().blendOpColor = $2; C().Top().blendOpAlpha = $4; }
  | TK_OFFSET value ',' value { R; C().Top().offsetFactor = $2; C().Top().offsetUnits = $4; }
  | TK_GPUPROGRAMID TK_NUMBER { R; C().Top().gpuProgramId = NumberToInt($2); }
  | TK_PROGRAM TK_STRING '{' program_body '}'
        {
            R;
            static const char* const kTypes[] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
            int type = 0;
            for (int i = 1; i < kParsedProgramSlotCount; ++i)
                if (strcmp($2, kTypes[i]) == 0)
                    type = i;
            if (type == 0)
            {
                Error("Shader program had errors");
                delete $4;
            }
            else
            {
                if (C().programSlots[type])
                {
                    char message[256];
                    snprintf(message, sizeof(message), "Shader program of type '%s' already exists", $2);
                    Error(message);
                    delete C().programSlots[type];
                }
                C().programSlots[type] = $4;
            }
        }
    ;

value:
    TK_NUMBER { R; $$ = Fixed($1); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

toggle:
    TK_ON { R; $$ = Fixed(1); }
  | TK_OFF { R; $$ = Fixed(0); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

compare:
    TK_CMPFUNC { R; $$ = Fixed(static_cast<float>($1)); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

factor:
    TK_BLENDFACTOR { R; $$ = Fixed(static_cast<float>($1)); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

operation:
    TK_BLENDOPVAL { R; $$ = Fixed(static_cast<float>($1)); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

stencil_op:
    TK_STENCILOP { R; $$ = Fixed(static_cast<float>($1)); }
  | TK_BRACKETNAME { R; $$ = FromProperty($1); }
    ;

colour:
    '(' value ',' value ',' value ')'
        { R; ParsedColor c; c.r = $2; c.g = $4; c.b = $6; c.a = Fixed(1); C().color = c; }
  | '(' value ',' value ',' value ',' value ')'
        { R; ParsedColor c; c.r = $2; c.g = $4; c.b = $6; c.a = $8; C().color = c; }
  | TK_BRACKETNAME { R; ParsedColor c; c.propertyId = PropertyId($1); C().color = c; }
    ;

open_block:
    %empty { R; C().PushCopy(); }
    ;

material_commands:
    %empty { R; }
  | material_commands TK_AMBIENT colour { R; SetColor(C().Top().ambient); }
  | material_commands TK_DIFFUSE colour { R; SetColor(C().Top().diffuse); }
  | material_commands TK_SPECULAR colour { R; SetColor(C().Top().specular); }
  | material_commands TK_EMISSION colour { R; SetColor(C().Top().emission); }
  | material_commands TK_SHININESS value { R; C().Top().shininess = $3; }
    ;

fog_commands:
    %empty { R; }
  | fog_commands TK_COLOR colour { R; SetColor(C().Top().fogColor); }
  | fog_commands TK_MODE TK_FOGMODE { R; C().Top().fogMode = $3; }
  | fog_commands TK_DENSITY value { R; C().Top().fogDensity = $3; }
  | fog_commands TK_RANGE value ',' value { R; C().Top().fogStart = $3; C().Top().fogEnd = $5; }
    ;

stencil_commands:
    %empty { R; }
  | stencil_commands TK_REF value { R; C().Top().stencilRef = $3; }
  | stencil_commands TK_READMASK value { R; C().Top().stencilReadMask = $3; }
  | stencil_commands TK_WRITEMASK value { R; C().Top().stencilWriteMask = $3; }
  | stencil_commands TK_COMP compare { R; C().Top().stencilComp = $3; }
  | stencil_commands TK_COMPFRONT compare { R; C().Top().stencilCompFront = $3; }
  | stencil_commands TK_COMPBACK compare { R; C().Top().stencilCompBack = $3; }
  | stencil_commands TK_SPASS stencil_op { R; C().Top().stencilPass = $3; }
  | stencil_commands TK_SFAIL stencil_op { R; C().Top().stencilFail = $3; }
  | stencil_commands TK_SZFAIL stencil_op { R; C().Top().stencilZFail = $3; }
  | stencil_commands TK_SPASSFRONT stencil_op { R; C().Top().stencilPassFront = $3; }
  | stencil_commands TK_SFAILFRONT stencil_op { R; C().Top().stencilFailFront = $3; }
  | stencil_commands TK_SZFAILFRONT stencil_op { R; C().Top().stencilZFailFront = $3; }
  | stencil_commands TK_SPASSBACK stencil_op { R; C().Top().stencilPassBack = $3; }
  | stencil_commands TK_SFAILBACK stencil_op { R; C().Top().stencilFailBack = $3; }
  | stencil_commands TK_SZFAILBACK stencil_op { R; C().Top().stencilZFailBack = $3; }
    ;

channel_binds:
    TK_BIND TK_STRING ',' TK_VCHANNEL
        { R; $$ = new ParsedChannelBindings(); $$->Bind(ShaderChannelFromName($2), $4, true, C().errors); }
  | channel_binds TK_BIND TK_STRING ',' TK_VCHANNEL
        { R; $$ = $1; $$->Bind(ShaderChannelFromName($3), $5, true, C().errors); }
    ;

texture_stages:
    %empty { R; $$ = new std::vector<ParsedTextureStage>(); }
  | texture_stages TK_SETTEXTURE TK_BRACKETNAME
        { R; $$ = $1; ParsedTextureStage s; s.textureName = PropertyId($3); $$->push_back(s); }
  | texture_stages TK_SETTEXTURE TK_BRACKETNAME '{' combiner_commands '}'
        { R; $$ = $1; $5->textureName = PropertyId($3); $$->push_back(*$5); delete $5; }
    ;

combiner_commands:
    %empty { R; $$ = new ParsedTextureStage(); }
  | combiner_commands TK_CONSTANTCOLOR colour { R; $$ = $1; $$->constantColor = C().color; $$->hasConstantColor = true; }
  | combiner_commands TK_COMBINE combiner { R; $$ = $1; $$->colorCombiner = $$->alphaCombiner = uint32_t($3); }
  | combiner_commands TK_COMBINE combiner ',' combiner
        { R; $$ = $1; $$->colorCombiner = uint32_t($3); $$->alphaCombiner = uint32_t($5) | 0x00040004u; }
  | combiner_commands TK_MATRIX TK_BRACKETNAME
        {
            R;
            $$ = $1;
            if (strcmp($3, "qorva_LightmapMatrix") == 0)
                $$->hasMatrix = true;
            else
            {
                char message[512];
                snprintf(message, sizeof(message), "Fixed function texture matrix '%s' used; they don't do anything now", $3);
                Warn(message);
            }
        }
    ;

combiner:
    source scale { R; $$ = int(Combiner($2, $1, 0, 0)); }
  | source '*' source scale { R; $$ = int(Combiner($4, $1, 1, $3)); }
  | source combiner_op source scale { R; $$ = int(Combiner($4, $1, $2, $3)); }
  | source '*' source '+' '-' source scale
        { R; $$ = int(Combiner($7, $1, 0xA0 + $3, $6)); Warn("Support for SetTexture combiner *+- has been removed"); }
  | source '*' source '+' TK_COMBSRC scale { R; $$ = int(Combiner($6, $1, 0xA0 + $3, $5)); }
  | source '*' source '-' source scale
        { R; $$ = int(Combiner($6, $1, 0xA0 + $3, $5)); Warn("Support for SetTexture combiner *- has been removed"); }
    ;

source:
    TK_COMBSRC { R; $$ = $1; }
  | '-' TK_COMBSRC { R; $$ = $2 + 8; }
    ;

scale:
    %empty { R; $$ = 1; }
  | TK_DOUBLE { R; $$ = 2; }
  | TK_QUAD { R; $$ = 4; }
    ;

combiner_op:
    '+' { R; $$ = 2; }
  | '+' '-' { R; $$ = 2; Warn("Support for SetTexture combiner +- has been removed"); }
  | '-' { R; $$ = 4; }
  | TK_DOT3 { R; $$ = 2; Warn("Support for SetTexture combiner dot3 has been removed"); }
  | TK_DOT3RGBA { R; $$ = 2; Warn("Support for SetTexture combiner dot3rgba has been removed"); }
  | TK_LERP '(' TK_COMBSRC ')' { R; $$ = 0x80 + $3; }
    ;

program_body:
    %empty { R; $$ = new ParsedProgram(); }
  | program_body TK_SUBPROGRAM TK_STRING '{' platform_check subprogram_items '}'
        { R; $$ = $1; if ($6) $$->subPrograms.push_back($6); C().skipSubProgram = false; }
  | program_body TK_SUBPROGRAM '{' subprogram_items '}'
        { R; $$ = $1; if ($4) $$->subPrograms.push_back($4); C().skipSubProgram = false; }
    ;

platform_check:
    %empty { R; C().skipSubProgram = IsSubProgramPlatformSkipped(C().renderer, $<text>-1); }
    ;

subprogram_items:
    %empty { R; $$ = C().skipSubProgram ? nullptr : new ParsedSubProgram(); }
  | subprogram_items TK_STRING
        { R; $$ = $1; if ($$) { const size_t n = strlen($2); $$->code.insert($$->code.end(), $2, $2 + n); } }
  | subprogram_items TK_GPUPROGRAMINDEX TK_NUMBER { R; $$ = $1; if ($$) $$->gpuProgramIndex = NumberToInt($3); }
  | subprogram_items TK_BIND TK_STRING TK_VCHANNEL
        { R; $$ = $1; if ($$) $$->channels.Bind(ShaderChannelFromName($3), $4, false, C().errors); }
  | subprogram_items TK_KEYWORDS '{' strings '}' { R; $$ = $1; if ($$) $$->SetKeywords(*$4); delete $4; }
  | subprogram_items TK_CONSTBUFFER TK_STRING TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddConstantBuffer($3, NumberToInt($4)); }
  | subprogram_items TK_BINDCB TK_STRING TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddConstantBufferBinding($3, NumberToInt($4)); }
  | subprogram_items TK_SETBUFFER TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddBufferParam($4, NumberToInt($3)); }
  | subprogram_items TK_FLOATTYPE TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 0, 1); }
  | subprogram_items TK_SCALARINT TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 1, 1); }
  | subprogram_items TK_SCALARBOOL TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 2, 1); }
  | subprogram_items TK_SCALARHALF TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 3, 1); }
  | subprogram_items TK_SCALARSHORT TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 4, 1); }
  | subprogram_items TK_VECTOR TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 0, 4); }
  | subprogram_items TK_VECTOR TK_NUMBER TK_BRACKETNAME TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, 0, NumberToInt($5)); }
  | subprogram_items TK_VECTOR TK_NUMBER TK_BRACKETNAME TK_NUMBER TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), NumberToInt($6), 0, NumberToInt($5)); }
  | subprogram_items vector_keyword TK_NUMBER TK_BRACKETNAME TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), 0, $2, NumberToInt($5)); }
  | subprogram_items vector_keyword TK_NUMBER TK_BRACKETNAME TK_NUMBER TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddVectorParam($4, NumberToInt($3), NumberToInt($6), $2, NumberToInt($5)); }
  | subprogram_items matrix_keyword TK_NUMBER TK_BRACKETNAME
        { R; $$ = $1; if ($$) $$->AddMatrixParam($4, NumberToInt($3), 0, $2, 4); }
  | subprogram_items matrix_keyword TK_NUMBER TK_BRACKETNAME TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddMatrixParam($4, NumberToInt($3), 0, $2, NumberToInt($5)); }
  | subprogram_items matrix_keyword TK_NUMBER TK_BRACKETNAME TK_NUMBER TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddMatrixParam($4, NumberToInt($3), NumberToInt($6), $2, NumberToInt($5)); }
  | subprogram_items TK_SETTEXTURE TK_NUMBER TK_BRACKETNAME TK_TEXDIM TK_NUMBER
        { R; $$ = $1; if ($$) $$->AddTextureParam($4, NumberToInt($3), NumberToInt($6), $5); }
  | subprogram_items TK_SETTEXTURE TK_NUMBER TK_BRACKETNAME TK_TEXDIM
        { R; $$ = $1; if ($$) $$->AddTextureParam($4, NumberToInt($3), NumberToInt($3), $5); }
  | subprogram_items TK_SETTEXTURE TK_BRACKETNAME TK_TEXDIM
        { R; $$ = $1; if ($$) $$->AddTextureParamAuto($3, $4); }
    ;

vector_keyword:
    TK_VECTORINT { R; $$ = 1; }
  | TK_VECTORBOOL { R; $$ = 2; }
  | TK_VECTORHALF { R; $$ = 3; }
  | TK_VECTORSHORT { R; $$ = 4; }
    ;

matrix_keyword:
    TK_MATRIX { R; $$ = 0; }
  | TK_MATRIXHALF { R; $$ = 3; }
    ;

strings:
    %empty { R; $$ = new std::vector<QorvaStr>(); }
  | strings TK_STRING { R; $$ = $1; $$->push_back($2); }
    ;

%%

namespace Tinctor
{
int ParseShaderText()
{
    if (gReductions.size() < size_t(YYNRULES + 1))
        gReductions.assign(YYNRULES + 1, 0);
    return tinctor_yyparse();
}

// Production 1 is the accepting one, never reduced; the grammar's own are 2 and up.
int GetGrammarProductionCount() { return YYNRULES - 1; }

const std::vector<uint32_t>& GetGrammarReductionCounts()
{
    if (gReductions.size() < size_t(YYNRULES + 1))
        gReductions.assign(YYNRULES + 1, 0);
    return gReductions;
}

void ResetGrammarReductionCounts() { gReductions.assign(YYNRULES + 1, 0); }

int GetGrammarProductionLine(int production)
{
    return production > 0 && production <= YYNRULES ? static_cast<int>(yyrline[production]) : 0;
}
}  // namespace Tinctor

namespace Tinctor
{
const char* GetGrammarTokenName(int token)
{
    if (token == 0)
        return "end";
    return yytname[YYTRANSLATE(token)];
}
}  // namespace Tinctor
