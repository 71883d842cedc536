// The statements of the query kinds on the file database, as printf formats.
#pragma once

namespace querykind_sql {

// Holds the SQL text that the query functions hand to the database, each giving distinct rows of
// name and rolename sorted by name. The reader takes columns by position, so name must stay first
// and rolename second. Some select on the role or name of an object, others on its tags in
// metadata, and those needing two tags intersect two selects. The shared filter keeps flags below
// 8 and asks for a positive validity or the bit of value 2: flags 2 with validity 0 passes, flags
// 4 with validity 0 does not, and flags 10 fails whatever its validity.
constexpr const char *k_generic =
    "SELECT DISTINCT name, rolename FROM objects \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = '%s') AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

// The tag is a metadata row with class 'tag' and its text in data. LIKE without a wildcard matches
// the whole value, so 'bpatcher' does not find a longer tag that contains it.
constexpr const char *k_bpatchers =
    "SELECT DISTINCT name, rolename FROM metadata \t\t\t\t\tJOIN objects ON metadata.object_id_ext = objects.object_id \t\t\t\t\tJOIN files ON objects.file_id_ext = files.file_id \t\t\t\t\tJOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t\tWHERE flags < 8 AND \t\t\t\t\trole_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND \t\t\t\t\tclass = 'tag' AND data LIKE 'bpatcher' AND \t\t\t\t\t((validity > 0) OR flags & 2) \t\t\t\t\tORDER BY name ASC";

// DISTINCT matters with the metadata join, since an object with several matching rows would
// otherwise be listed once for each.
constexpr const char *k_abstractions =
    "SELECT DISTINCT name, rolename FROM metadata \t\t\t\t   JOIN objects ON metadata.object_id_ext = objects.object_id \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND \t\t\t\t   class = 'tag' AND data LIKE 'abstraction' AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

// The tag is 'pfft', without the tilde shown in the label. Only patchers are searched, so rolename
// is 'patcher' in every row.
constexpr const char *k_pfft =
    "SELECT DISTINCT name, rolename FROM metadata \t\t\t\t   JOIN objects ON metadata.object_id_ext = objects.object_id \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND \t\t\t\t   class = 'tag' AND data LIKE 'pfft' AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

// Differs from the pfft statement only in the tag, so a change to the shared filter has to be made
// in both.
constexpr const char *k_poly =
    "SELECT DISTINCT name, rolename FROM metadata \t\t\t\t   JOIN objects ON metadata.object_id_ext = objects.object_id \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND \t\t\t\t   class = 'tag' AND data LIKE 'poly' AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

// One metadata row holds one data value, so asking for 'midi' and 'abstraction' in a single WHERE
// would match nothing. Each half finds one tag and INTERSECT keeps what both return: a patcher
// tagged with both is listed, one tagged only 'midi' is not.
constexpr const char *k_midi =
    "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE flags < 8 AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND class = 'tag' AND data LIKE 'midi' AND ((validity > 0) OR flags & 2) INTERSECT SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE class = 'tag' AND data LIKE 'abstraction' ORDER BY name ASC";

// The second half has no role test of its own; because rolename is part of the compared pair, the
// 'patcher' test of the first half holds for the result too.
constexpr const char *k_zub =
    "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE flags < 8 AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND class = 'tag' AND data LIKE 'zub' AND ((validity > 0) OR flags & 2) INTERSECT SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE class = 'tag' AND data LIKE 'abstraction' ORDER BY name ASC";

// The final ORDER BY sorts the combined result, not just the second half, so it must stay at the
// very end.
constexpr const char *k_glimra =
    "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE flags < 8 AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND class = 'tag' AND data LIKE 'glimra' AND ((validity > 0) OR flags & 2) INTERSECT SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE class = 'tag' AND data LIKE 'abstraction' ORDER BY name ASC";

// Neither half limits the role, so objects of other roles than 'patcher' can appear. INTERSECT
// compares name and rolename, not object ids, so the two tags must be found under the same name
// and the same role.
constexpr const char *k_dspbrov =
    "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE flags < 8 AND class = 'tag' AND data LIKE 'dsp' AND ((validity > 0) OR flags & 2) INTERSECT SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE class = 'tag' AND data LIKE 'brov' ORDER BY name ASC";

// The kind is named vyx_brov, but the tag it looks for beside 'brov' is 'glimra', the same one
// k_glimra uses.
constexpr const char *k_vyxbrov =
    "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE flags < 8 AND class = 'tag' AND data LIKE 'glimra' AND ((validity > 0) OR flags & 2) INTERSECT SELECT DISTINCT name, rolename FROM metadata JOIN objects ON metadata.object_id_ext = objects.object_id JOIN files ON objects.file_id_ext = files.file_id JOIN roles ON objects.role_id_ext = roles.role_id WHERE class = 'tag' AND data LIKE 'brov' ORDER BY name ASC";

// After formatting the pattern is '%~', which matches names that end in a tilde, such as "cycle~".
// No metadata join is needed, as role and name decide alone.
constexpr const char *k_audio =
    "SELECT DISTINCT name, rolename FROM objects \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND \t\t\t\t   name LIKE '%%~' AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

// Becomes 'pirl.%' after formatting and so matches names that begin with "pirl.". Like k_audio, it
// must be passed as the format for the doubled sign to be reduced.
constexpr const char *k_pirl =
    "SELECT DISTINCT name, rolename FROM objects \t\t\t\t   JOIN files ON objects.file_id_ext = files.file_id \t\t\t\t   JOIN roles ON objects.role_id_ext = roles.role_id \t\t\t\t   WHERE flags < 8 AND \t\t\t\t   role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND \t\t\t\t   name LIKE 'pirl.%%' AND \t\t\t\t   ((validity > 0) OR flags & 2) \t\t\t\t   ORDER BY name ASC";

}  // namespace querykind_sql
