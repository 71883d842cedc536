// XML documents as trees of node objects: a document owns elements, elements
// own attributes and children, and text, comment and CDATA nodes hold
// character data. Six classes in "nobox": xmltree_document, xmltree_element,
// xmltree_attribute, xmltree_text, xmltree_comment and xmltree_cdata.
//
// Texts and arrays that a function hands back are new blocks that the caller
// frees with sysmem_freeptr; lists that a search hands back are new linked
// lists of references, freed with object_free (the nodes stay).
#pragma once

#include "core/runtime/filehandle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct mclass;

// Limits of the typed arrays, of a value read from text and of a value as text.
#define XMLTREE_MAX_ATOMS 2048
#define XMLTREE_MAX_VALUETEXT 8191
// Limits of reading: the size of a text and the nesting of elements. Writing
// and printing stop at the same depth.
#define XMLTREE_MAX_BYTES (256L * 1024 * 1024)
#define XMLTREE_MAX_DEPTH 10000

// Kinds of a node's value.
enum e_xmltree_valuekind { XMLTREE_VALUE_NONE = 0, XMLTREE_VALUE_ATOMS = 1, XMLTREE_VALUE_TEXT = 2 };

// Flag bits of the writer: which node names are inline. Bit 1 also turns on
// the reference-page spacing.
enum e_xmltree_writeflags {
  XMLTREE_INLINE_TEXT = 1,  // "b", "i", "u", "text"
  XMLTREE_INLINE_REF = 2    // "o", "m", "at", "ar", "link"
};
#define XMLTREE_WRITE_PLAIN 0
#define XMLTREE_WRITE_REFPAGE (XMLTREE_INLINE_TEXT | XMLTREE_INLINE_REF)

// The fields every node begins with.
typedef struct _xmltree_node {
  t_object n_ob;
  t_symbol *n_name;                     // tag or attribute name; "document", "text", "comment", "cdata"
  t_qor_int n_valuecount;             // atoms of an atom value
  char n_valuekind;                     // e_xmltree_valuekind
  union {
    t_atom *atoms;                      // owned; object atoms are freed with the value
    char *text;                         // owned text of a text value
  } n_value;
  t_symbol *n_type;                     // "document", "element", "attribute", "text", "comment", "cdata"
  struct _xmltree_node *n_parent;
  struct linklist *n_children;          // owns the children; made on first insertion
  struct _xmltree_node *n_firstchild;
  struct _xmltree_node *n_lastchild;
  struct _xmltree_node *n_previoussibling;
  struct _xmltree_node *n_nextsibling;
  struct linklist *n_attributes;        // elements: owns the attributes; made on first use
  struct _xmltree_node *n_ownerdocument;  // none for the document itself
} t_xmltree_node;

typedef struct _xmltree_element {
  t_xmltree_node e_node;
  char e_spare;  // always 0
} t_xmltree_element;

typedef struct _xmltree_attribute {
  t_xmltree_node a_node;
  t_qor_int a_specified;  // 1 when read from a file
} t_xmltree_attribute;

// Text, comment and CDATA nodes.
typedef struct _xmltree_charnode {
  t_xmltree_node c_node;
  t_qor_int c_length;  // bytes of the text
  char *c_text;          // owned, NUL-terminated
} t_xmltree_charnode;

typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

typedef struct _xmltree_document {
  t_xmltree_node d_node;
  t_symbol *d_filename;      // the empty symbol at first
  short d_path;
  t_xmltree_node *d_current; // node being filled while parsing
  t_qor_int d_depth;       // element depth while parsing
  char d_header;             // an XML declaration is written
  t_symbol *d_encoding;      // "utf-8" by default
  char d_pi;                 // a processing instruction is written
  t_symbol *d_pitarget;
  t_symbol *d_pidata;
  t_object *d_converter;     // charset converter of the running read or write, else null
} t_xmltree_document;

// ---- Start-up, construction ---------------------------------------------------

// Registers the six classes in "nobox"; later calls do nothing.
QOR_API void xmltree_init(void);
// The interface every node class has, and the "length" attribute of the
// character-data classes.
QOR_API void xmltree_node_addinterface(struct mclass *c);
QOR_API void xmltree_charnode_addinterface(struct mclass *c);

QOR_API t_xmltree_document *xmltree_document_new(void);
QOR_API t_xmltree_element *xmltree_element_new(void);
QOR_API t_xmltree_attribute *xmltree_attribute_new(void);
QOR_API t_xmltree_text *xmltree_text_new(void);
QOR_API t_xmltree_comment *xmltree_comment_new(void);
QOR_API t_xmltree_cdata *xmltree_cdata_new(void);

// The steps the constructors and destructors share, for a class built on the
// node interface. xmltree_node_new fills the common fields (the empty name, no
// value, no type, no links); xmltree_charnode_new gives a character-data node
// its empty text (-4 when memory runs out). xmltree_node_free takes the node
// out of its parent and frees its children, attributes and value;
// xmltree_charnode_free frees its text.
QOR_API void xmltree_node_new(t_xmltree_node *x);
QOR_API t_qor_err xmltree_charnode_new(t_xmltree_charnode *x);
QOR_API void xmltree_node_free(t_xmltree_node *x);
QOR_API void xmltree_charnode_free(t_xmltree_charnode *x);

// The destructors of the six classes (object_free calls them).
QOR_API void xmltree_document_free(t_xmltree_document *x);
QOR_API void xmltree_element_free(t_xmltree_element *x);
QOR_API void xmltree_attribute_free(t_xmltree_attribute *x);
QOR_API void xmltree_text_free(t_xmltree_text *x);
QOR_API void xmltree_comment_free(t_xmltree_comment *x);
QOR_API void xmltree_cdata_free(t_xmltree_cdata *x);

// Tests for linklist_findfirst over a list of elements or of attributes:
// 1 when the node's name (tag or attribute name) is the symbol name.
QOR_API t_qor_int xmltree_element_symcompare(void *element, void *name);
QOR_API t_qor_int xmltree_attr_symcompare(void *attribute, void *name);

QOR_API t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname);
QOR_API t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name);
QOR_API t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text);
QOR_API t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text);
QOR_API t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text);
// "utf-8", "utf-16", "iso-8859-1" and "us-ascii" set the header; anything
// else clears it and sets "utf-8".
QOR_API void xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding);
QOR_API void xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data);
// Setter of the "filename" attribute: a symbol, or the empty symbol.
QOR_API t_qor_err xmltree_document_filename(t_xmltree_document *x, void *attr, t_qor_int ac, t_atom *av);

// ---- Tree edits (inside the global critical region) ----------------------------
// A child that sits in another list is taken out of it first; a node cannot
// become a child of itself or of its own descendants (-1).

QOR_API t_qor_err xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
// Before ref, or at the front when ref is null or not a child.
QOR_API t_qor_err xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *ref);
// The old child is freed.
QOR_API t_qor_err xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild);
// The child is freed.
QOR_API t_qor_err xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
QOR_API void xmltree_node_removeallchildren(t_xmltree_node *x);
QOR_API t_qor_int xmltree_node_haschildnodes(t_xmltree_node *x);
// Do nothing and answer 0.
QOR_API t_qor_err xmltree_node_clonenode(t_xmltree_node *x, t_qor_int deep);
QOR_API t_qor_err xmltree_text_splittext(t_xmltree_text *x, t_qor_int offset);
QOR_API t_qor_err xmltree_cdata_splittext(t_xmltree_cdata *x, t_qor_int offset);

// ---- Searches: a new list of references, or null when nothing matched --------

QOR_API struct linklist *xmltree_element_getchildrenbytagname(t_xmltree_element *x, t_symbol *name);
// The node itself when its name matches, then its descendants, depth first.
QOR_API struct linklist *xmltree_element_getelementsbytagname(t_xmltree_element *x, t_symbol *name);
QOR_API struct linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name);

// ---- Attributes of elements ---------------------------------------------------

QOR_API t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, t_symbol *name);
// The element takes the attribute; one of the same name is freed.
QOR_API t_qor_err xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
QOR_API t_qor_err xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
QOR_API t_qor_err xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name);
// The value as a new array of atoms.
QOR_API t_qor_err xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name, t_qor_int *ac, t_atom **av);
// 0 when the attribute existed; -1 when it was made (or the element is missing).
QOR_API t_qor_err xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name, t_qor_int ac, t_atom *av);

QOR_API t_qor_int xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name);
QOR_API double xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name);
QOR_API t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name);
// The number of atoms in the value; at most max are stored.
QOR_API t_qor_int xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                            t_qor_int *vals);
QOR_API t_qor_int xmltree_element_getattribute_float_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                             float *vals);
QOR_API t_qor_int xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                           t_symbol **vals);
QOR_API t_qor_err xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name, t_qor_int v);
QOR_API t_qor_err xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name, double v);
QOR_API t_qor_err xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name, t_symbol *v);
QOR_API t_qor_err xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                          const t_qor_int *vals);
QOR_API t_qor_err xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                           const float *vals);
QOR_API t_qor_err xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                         t_symbol *const *vals);

// ---- Node values ----------------------------------------------------------------

// Copies the atoms (kind 1); no atoms leave the value empty.
QOR_API t_qor_err xmltree_node_nodevalue(t_xmltree_node *x, t_qor_int ac, t_atom *av);
QOR_API t_qor_err xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
// With *ac > 0 and *av set, at most *ac atoms go into the caller's array and
// *ac becomes the number copied; otherwise *av is a new array of all of them.
QOR_API t_qor_err xmltree_node_getnodevalue(t_xmltree_node *x, t_qor_int *ac, t_atom **av);
// With *size > 0 and *text set, at most *size - 1 bytes go into the caller's
// buffer and *size becomes the length copied + 1; otherwise *text is a new
// text and *size its length + 1.
QOR_API t_qor_err xmltree_node_getnodevalasstring(t_xmltree_node *x, long *size, char **text);

QOR_API t_qor_int xmltree_node_getnodevalue_long(t_xmltree_node *x);
QOR_API double xmltree_node_getnodevalue_float(t_xmltree_node *x);
QOR_API t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x);
QOR_API t_qor_int xmltree_node_getnodevalue_long_array(t_xmltree_node *x, t_qor_int max, t_qor_int *vals);
QOR_API t_qor_int xmltree_node_getnodevalue_float_array(t_xmltree_node *x, t_qor_int max, float *vals);
QOR_API t_qor_int xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, t_qor_int max, t_symbol **vals);
QOR_API t_qor_err xmltree_node_nodevalue_long(t_xmltree_node *x, t_qor_int v);
QOR_API t_qor_err xmltree_node_nodevalue_float(t_xmltree_node *x, double v);
QOR_API t_qor_err xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *v);
QOR_API t_qor_err xmltree_node_nodevalue_long_array(t_xmltree_node *x, t_qor_int count, const t_qor_int *vals);
QOR_API t_qor_err xmltree_node_nodevalue_float_array(t_xmltree_node *x, t_qor_int count, const float *vals);
QOR_API t_qor_err xmltree_node_nodevalue_sym_array(t_xmltree_node *x, t_qor_int count, t_symbol *const *vals);

// Atoms as text into a buffer of size bytes (at most size - 1 characters kept).
QOR_API void xmltree_atoms_totext(t_qor_int ac, const t_atom *av, char *text, long size);
// Appends one atom's text to the NUL-terminated text in a buffer of size bytes.
QOR_API void xmltree_appendatom(char *text, long size, const t_atom *a);

// ---- Character data -------------------------------------------------------------
// Offsets and counts are bytes, kept within the text.

QOR_API t_qor_err xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
QOR_API t_qor_err xmltree_charnode_insertdata(t_xmltree_charnode *x, t_qor_int offset, const char *text);
QOR_API t_qor_err xmltree_charnode_deletedata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count);
QOR_API t_qor_err xmltree_charnode_replacedata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count,
                                               const char *text);
// A new text; null when the node has no text.
QOR_API char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count);

// ---- Entities ---------------------------------------------------------------------
// A new text with " & < > replaced (and *length its length), or null when
// nothing needed replacing or the length is 0 or less.
QOR_API char *xmltree_convert_entities(const char *text, long *length);
// The reverse for "&quot;", "&amp;", "&lt;" and "&gt;"; null when none occurs.
QOR_API char *xmltree_unconvert_entities(const char *text, long *length);

// ---- Reading ------------------------------------------------------------------------

// Message "read": a file name looked up on the search path, else the open
// dialog. 0; -1 when nothing was read; -4 when no parser could be made.
QOR_API t_qor_err xmltree_document_read(t_xmltree_document *x, t_symbol *s, t_qor_int ac, t_atom *av);
// Message "readbuffer".
QOR_API t_qor_err xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, long length);
// Parses length bytes into the document; the path name (or null) names the
// source in messages. 0, -1 or -4; a failed parse keeps the nodes built so far.
QOR_API t_qor_err xmltree_document_parse(t_xmltree_document *x, const char *text, long length, const char *pathname);

// The parser's callbacks, in the parser's own argument order; data is the
// document being read, whose current node takes what they make. Inside
// xmltree_document_parse character data is gathered until the next other
// callback; called outside a parse, each one changes the tree at once.
QOR_API void xmltree_document_xmlparse_xmldecl(void *data, const char *version, const char *encoding,
                                               int standalone);
QOR_API void xmltree_document_xmlparse_element_start(void *data, const char *name, const char **atts);
QOR_API void xmltree_document_xmlparse_element_end(void *data, const char *name);
QOR_API void xmltree_document_xmlparse_characterdata(void *data, const char *text, int length);
QOR_API void xmltree_document_xmlparse_comment(void *data, const char *text);
QOR_API void xmltree_document_xmlparse_cdata_start(void *data);
QOR_API void xmltree_document_xmlparse_cdata_end(void *data);
QOR_API void xmltree_document_xmlparse_processinginstruction(void *data, const char *target, const char *text);
// Default data and the document type declaration are ignored.
QOR_API void xmltree_document_xmlparse_default(void *data, const char *text, int length);
QOR_API void xmltree_document_xmlparse_doctype_start(void *data, const char *name, const char *sysid,
                                                     const char *pubid, int has_internal_subset);
QOR_API void xmltree_document_xmlparse_doctype_end(void *data);

// ---- Writing and printing -----------------------------------------------------------

// Messages "write": the first symbol names the file, else the save dialog.
QOR_API t_qor_err xmltree_document_write(t_xmltree_document *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API t_qor_err xmltree_document_write_refpage(t_xmltree_document *x, t_symbol *s, t_qor_int ac, t_atom *av);
// One subtree into an open file at the given depth.
QOR_API t_qor_err xmltree_node_write(t_xmltree_node *x, t_filehandle fh, t_qor_int depth);
QOR_API t_qor_err xmltree_node_write_refpage(t_xmltree_node *x, t_filehandle fh, t_qor_int depth);
// Message "print": the tree on the console, one line per node.
QOR_API void xmltree_document_print(t_xmltree_document *x);

QOR_END_C
